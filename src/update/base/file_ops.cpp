/*
 * File operations for the updater on POSIX calls, each passing through begin_operation so a test
 * can make the k-th one fail with EIO or kill the process there. The three atomics form the shared
 * fault plan: arm_fault and disarm reset it, and every counted operation draws the next index from
 * it. Descriptor and WritableFile own raw descriptors and close them when they go. copy_flushed
 * counts as a single operation however many system calls it makes, and start_writeback and close
 * are not counted.
 */
#include "update/base/file_ops.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

#include "update/base/file_ops_testing.h"

namespace qm::update::file_ops {
namespace {

// Operations begun since the last arm_fault or disarm; an operation whose own system call then
// fails has still used its index.
std::atomic<std::uint64_t> g_count{0};
std::atomic<std::uint64_t> g_target{0};
std::atomic<testing::Fault> g_fault{testing::Fault::kNone};

std::error_code errno_code(int value) { return {value, std::generic_category()}; }
std::error_code last_error() { return errno_code(errno); }

// Counts one operation; answers EIO when a test wants this one to fail.
std::error_code begin_operation() {
  // The index is zero-based: after arm_fault(2, Fault::kEio) the third operation fails, and every
  // later one passes because its index no longer equals the target.
  const std::uint64_t index = g_count.fetch_add(1);
  const testing::Fault fault = g_fault.load();
  if (fault == testing::Fault::kNone || index != g_target.load()) return {};
  // SIGKILL cannot be caught, so the process stops at exactly this operation, as it would on a
  // crash or power loss.
  if (fault == testing::Fault::kKill) ::raise(SIGKILL);
  return errno_code(EIO);
}

// Owns one descriptor and closes it on destruction; copying is deleted so it is never closed
// twice. A negative value, as from a failed open, holds nothing.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// pwrite leaves the file position alone. A short write advances data, size and offset and loops
// again; EINTR retries the same call.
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
    // With null offsets both file positions advance, so a fallback below resumes where this
    // stopped. At most 1 GiB moves per call, and 0 means the source is exhausted.
    const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
    if (copied == 0) return {};
    if (copied > 0) continue;
    if (errno == EINTR) continue;
    // These errors say only that the kernel copy is unavailable for this pair of files; any other
    // error ends the copy.
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
      return last_error();
    }
    break;
  }
  std::vector<std::byte> buffer(256 * 1024);
  // The target's current position, past anything copy_file_range already wrote, is where the
  // buffered copy continues.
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

}  // namespace

namespace testing {

void arm_fault(std::uint64_t k, Fault fault) {
  // The fault is cleared first and set last, so an operation running during the reset sees kNone
  // instead of the old fault with a new count.
  g_fault.store(Fault::kNone);
  g_count.store(0);
  g_target.store(k);
  g_fault.store(fault);
}

void disarm() {
  g_fault.store(Fault::kNone);
  g_count.store(0);
}

std::uint64_t operation_count() { return g_count.load(); }

}  // namespace testing

std::error_code rename_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (auto error = begin_operation()) return error;
  if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
  return {};
}

std::error_code make_hard_link(const std::filesystem::path& existing,
                               const std::filesystem::path& link) {
  if (auto error = begin_operation()) return error;
  if (::link(existing.c_str(), link.c_str()) != 0) return last_error();
  return {};
}

std::error_code copy_flushed(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (auto error = begin_operation()) return error;
  // O_NOFOLLOW on both opens: a link at either path makes the copy fail rather than read or write
  // through it.
  Descriptor source(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (source.get() < 0) return last_error();
  Descriptor target(
      ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (target.get() < 0) return last_error();
  if (auto error = copy_contents(source.get(), target.get())) return error;
  // The copy keeps the original's permission bits: a backup of the Java runtime restored by a
  // recovery must still be a program.
  std::error_code error;
  // symlink_status does not follow links, matching the source opened without following.
  const auto permissions = std::filesystem::symlink_status(from, error).permissions();
  if (error) return error;
  std::filesystem::permissions(to, permissions, std::filesystem::perm_options::replace, error);
  if (error) return error;
  // Only the file's content is flushed; a new name in the folder still needs sync_directory.
  if (::fsync(target.get()) != 0) return last_error();
  return {};
}

std::error_code remove_file(const std::filesystem::path& path) {
  if (auto error = begin_operation()) return error;
  if (::unlink(path.c_str()) != 0) return last_error();
  return {};
}

std::error_code remove_tree(const std::filesystem::path& path) {
  if (auto error = begin_operation()) return error;
  std::error_code error;
  std::filesystem::remove_all(path, error);
  return error;
}

std::error_code make_directories(const std::filesystem::path& path) {
  if (auto error = begin_operation()) return error;
  std::error_code error;
  std::filesystem::create_directories(path, error);
  return error;
}

WritableFile::WritableFile(WritableFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

WritableFile& WritableFile::operator=(WritableFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

WritableFile::~WritableFile() { close(); }

std::error_code WritableFile::open(const std::filesystem::path& path, bool truncate,
                                   WritableFile& out) {
  if (auto error = begin_operation()) return error;
  // Mode 0644 applies only when the file is created; without truncate the existing bytes stay for
  // write_at at offsets.
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (truncate ? O_TRUNC : 0);
  const int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) return last_error();
  // The previous descriptor of out is closed only after the new open succeeded, so a failed open
  // leaves out unchanged.
  out.close();
  out.fd_ = fd;
  return {};
}

std::error_code WritableFile::write_at(std::uint64_t offset, std::span<const std::byte> bytes) {
  if (auto error = begin_operation()) return error;
  return write_all(fd_, bytes.data(), bytes.size(), offset);
}

std::error_code WritableFile::truncate(std::uint64_t length) {
  if (auto error = begin_operation()) return error;
  if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) return last_error();
  return {};
}

void WritableFile::start_writeback(std::uint64_t offset, std::uint64_t length) {
  (void)::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(length),
                          SYNC_FILE_RANGE_WRITE);
}

std::error_code WritableFile::sync() {
  if (auto error = begin_operation()) return error;
  if (::fsync(fd_) != 0) return last_error();
  return {};
}

void WritableFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::error_code sync_directory(const std::filesystem::path& folder) {
  if (auto error = begin_operation()) return error;
  Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return last_error();
  if (::fsync(fd.get()) != 0) return last_error();
  return {};
}

}  // namespace qm::update::file_ops
