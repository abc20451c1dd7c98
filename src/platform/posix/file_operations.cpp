#include "platform/file_operations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/posix/open_regular.h"

namespace qm::platform {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

std::error_code write_all(int fd, const std::byte* data, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    const ssize_t written = ::pwrite(fd, data, size, static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    data += written;
    size -= static_cast<std::size_t>(written);
    offset += static_cast<std::uint64_t>(written);
  }
  return {};
}

std::error_code copy_contents(int from, int to) {
  // copy_file_range lets the file system share blocks (reflink) or copy inside the kernel.
  while (true) {
    const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
    if (copied == 0) return {};
    if (copied > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
      return last_error();
    }
    break;
  }
  std::vector<std::byte> buffer(std::size_t{256} * 1024);
  off_t offset = ::lseek(to, 0, SEEK_CUR);
  while (true) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got == 0) return {};
    if (got < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (auto error = write_all(to, buffer.data(), static_cast<std::size_t>(got),
                               static_cast<std::uint64_t>(offset))) {
      return error;
    }
    offset += got;
  }
}

class SystemFileOperations final : public FileOperations {
 public:
  std::error_code rename_replace(const std::filesystem::path& from,
                                 const std::filesystem::path& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
    return {};
  }

  std::error_code make_hard_link(const std::filesystem::path& existing,
                                 const std::filesystem::path& link) override {
    if (::link(existing.c_str(), link.c_str()) != 0) return last_error();
    return {};
  }

  std::error_code copy_flushed(const std::filesystem::path& from,
                               const std::filesystem::path& to) override {
    const File source{Handle(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC))};
    if (!source.is_open()) return last_error();
    const File target{
        Handle(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600))};
    if (!target.is_open()) return last_error();
    if (auto error = copy_contents(source.handle().native(), target.handle().native())) {
      return error;
    }
    // The copy keeps the original's permission bits: a backup of the Java runtime that a
    // recovery puts back must still be a program.
    struct stat info {};
    if (::fstat(source.handle().native(), &info) != 0) return last_error();
    if (::fchmod(target.handle().native(), info.st_mode & 07777) != 0) return last_error();
    if (::fsync(target.handle().native()) != 0) return last_error();
    return {};
  }

  std::error_code remove_file(const std::filesystem::path& path) override {
    if (::unlink(path.c_str()) != 0) return last_error();
    return {};
  }

  std::error_code remove_tree(const std::filesystem::path& path) override {
    std::error_code error;
    std::filesystem::remove_all(path, error);
    return error;
  }

  std::error_code make_directories(const std::filesystem::path& path) override {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    return error;
  }

  std::error_code sync_directory(const std::filesystem::path& folder) override {
    auto opened = File::open_folder(folder.string());
    if (!opened) return {opened.error().code, std::generic_category()};
    if (auto synced = opened->sync(); !synced)
      return {synced.error().code, std::generic_category()};
    return {};
  }

  std::error_code open_writable(const std::filesystem::path& path, const WritableOpen& how,
                                File& out) override {
    const int flags =
        O_WRONLY | O_CREAT | (how.truncate ? O_TRUNC : 0) | (how.exclusive ? O_EXCL : 0);
    auto opened = open_regular(path.string(), flags, how.mode, "create");
    if (!opened) return {opened.error().code, std::generic_category()};
    out = std::move(*opened);
    return {};
  }

  std::error_code write_at(const File& file, std::uint64_t offset,
                           std::span<const std::byte> bytes) override {
    return write_all(file.handle().native(), bytes.data(), bytes.size(), offset);
  }

  std::error_code truncate(const File& file, std::uint64_t length) override {
    if (::ftruncate(file.handle().native(), static_cast<off_t>(length)) != 0) return last_error();
    return {};
  }

  std::error_code sync(const File& file) override {
    if (::fsync(file.handle().native()) != 0) return last_error();
    return {};
  }

  void start_writeback(const File& file, std::uint64_t offset, std::uint64_t length) override {
    (void)::sync_file_range(file.handle().native(), static_cast<off_t>(offset),
                            static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
  }
};

}  // namespace

FileOperations& system_file_operations() {
  static SystemFileOperations operations;
  return operations;
}

}  // namespace qm::platform
