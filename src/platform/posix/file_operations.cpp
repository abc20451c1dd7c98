/*
 * Implements FileOperations with direct POSIX calls, turning each failure into an OsError that
 * carries the call's name and errno, plus a path where one is attached. One instance, built on
 * first use, is shared by every caller of system_file_operations. Copies try the in-kernel
 * copy_file_range first and fall back to a buffered read and write loop. Writes are positional, so
 * they neither depend on nor move a descriptor's offset.
 */
#include "platform/file_operations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/posix/open_regular.h"

namespace qm::platform {
namespace {

// Reads errno, so it must be called straight after the failing call, before anything else can
// change errno.
OsError last_error(std::string_view operation, const std::filesystem::path& path = {}) {
  return OsError{operation, errno, path.string()};
}

OsResult<void> write_all(int fd, const std::byte* data, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    // pwrite may write fewer bytes than asked; the loop advances data, size and offset by the
    // count written until nothing is left.
    const ssize_t written = ::pwrite(fd, data, size, static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(last_error("pwrite"));
    }
    data += written;
    size -= static_cast<std::size_t>(written);
    offset += static_cast<std::uint64_t>(written);
  }
  return {};
}

OsResult<void> copy_contents(int from, int to, const std::filesystem::path& target) {
  // copy_file_range lets the file system share blocks (reflink) or copy inside the kernel.
  while (true) {
    // With null offsets, both descriptors' offsets advance, so a fallback continues where this
    // stopped; each call asks for up to 1 GiB and returns 0 at the source's end.
    const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
    if (copied == 0) return {};
    if (copied > 0) continue;
    if (errno == EINTR) continue;
    // These errors mean the kernel cannot copy between these two files, so the byte loop takes
    // over; any other error ends the copy.
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
      return fail(last_error("copy_file_range", target));
    }
    break;
  }
  std::vector<std::byte> buffer(std::size_t{256} * 1024);
  // The target's current offset is where copy_file_range stopped, or 0 when it copied nothing.
  off_t offset = ::lseek(to, 0, SEEK_CUR);
  while (true) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got == 0) return {};
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(last_error("read", target));
    }
    if (auto written = write_all(to, buffer.data(), static_cast<std::size_t>(got),
                                 static_cast<std::uint64_t>(offset));
        !written) {
      // write_all attaches no path, so the target's path is added here.
      written.error().path = target.string();
      return written;
    }
    offset += got;
  }
}

class SystemFileOperations final : public FileOperations {
 public:
  OsResult<void> rename_replace(const std::filesystem::path& from,
                                const std::filesystem::path& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return fail(last_error("rename", from));
    return {};
  }

  OsResult<void> make_hard_link(const std::filesystem::path& existing,
                                const std::filesystem::path& link) override {
    if (::link(existing.c_str(), link.c_str()) != 0) return fail(last_error("link", link));
    return {};
  }

  OsResult<void> copy_flushed(const std::filesystem::path& from,
                              const std::filesystem::path& to) override {
    const File source{Handle(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC))};
    if (!source.is_open()) return fail(last_error("open", from));
    const File target{
        Handle(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600))};
    if (!target.is_open()) return fail(last_error("open", to));
    if (auto copied = copy_contents(source.handle().native(), target.handle().native(), to);
        !copied)
      return copied;
    // The copy keeps the original's permission bits: a backup of the Java runtime that a
    // recovery puts back must still be a program.
    struct stat info {};
    if (::fstat(source.handle().native(), &info) != 0) return fail(last_error("fstat", from));
    // The mask keeps the permission bits together with setuid, setgid and sticky, and drops the
    // file type bits.
    if (::fchmod(target.handle().native(), info.st_mode & 07777) != 0)
      return fail(last_error("fchmod", to));
    // The fsync runs last, after fchmod, so the flushed copy carries both its content and its
    // mode.
    if (::fsync(target.handle().native()) != 0) return fail(last_error("fsync", to));
    return {};
  }

  OsResult<void> remove_file(const std::filesystem::path& path) override {
    if (::unlink(path.c_str()) != 0) return fail(last_error("unlink", path));
    return {};
  }

  OsResult<void> remove_tree(const std::filesystem::path& path) override {
    std::error_code error;
    // remove_all counts a missing path as success, so only real errors reach the check.
    std::filesystem::remove_all(path, error);
    if (error) return fail(OsError{"remove tree", error.value(), path.string()});
    return {};
  }

  OsResult<void> make_directories(const std::filesystem::path& path) override {
    std::error_code error;
    // create_directories gives no error when the folders already exist.
    std::filesystem::create_directories(path, error);
    if (error) return fail(OsError{"make folders", error.value(), path.string()});
    return {};
  }

  OsResult<void> make_directory(const std::filesystem::path& path, unsigned mode) override {
    if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0) {
      return fail(last_error("mkdir", path));
    }
    return {};
  }

  OsResult<void> set_permissions(const std::filesystem::path& path, unsigned mode) override {
    if (::chmod(path.c_str(), static_cast<mode_t>(mode)) != 0) {
      return fail(last_error("chmod", path));
    }
    return {};
  }

  OsResult<void> sync_directory(const std::filesystem::path& folder) override {
    auto opened = File::open_folder(folder.string());
    if (!opened) return fail(opened.error());
    return opened->sync();
  }

  OsResult<File> open_writable(const std::filesystem::path& path,
                               const WritableOpen& how) override {
    // A missing file is always created; the caller's options add O_TRUNC and O_EXCL.
    const int flags =
        O_WRONLY | O_CREAT | (how.truncate ? O_TRUNC : 0) | (how.exclusive ? O_EXCL : 0);
    return open_regular(path.string(), flags, how.mode, "create");
  }

  OsResult<void> write_at(const File& file, std::uint64_t offset,
                          std::span<const std::byte> bytes) override {
    return write_all(file.handle().native(), bytes.data(), bytes.size(), offset);
  }

  OsResult<void> truncate(const File& file, std::uint64_t length) override {
    if (::ftruncate(file.handle().native(), static_cast<off_t>(length)) != 0) {
      return fail(last_error("ftruncate"));
    }
    return {};
  }

  OsResult<void> sync(const File& file) override {
    if (::fsync(file.handle().native()) != 0) return fail(last_error("fsync"));
    return {};
  }

  void start_writeback(const File& file, std::uint64_t offset, std::uint64_t length) override {
    // Only a hint (see FileOperations): a failure leaves the later sync to do all the work.
    (void)::sync_file_range(file.handle().native(), static_cast<off_t>(offset),
                            static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
  }
};

}  // namespace

FileOperations& system_file_operations() {
  // A function-local static is built once, on the first call, and C++ makes that initialization
  // thread-safe.
  static SystemFileOperations operations;
  return operations;
}

}  // namespace qm::platform
