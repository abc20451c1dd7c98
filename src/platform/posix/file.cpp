#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "common/os_error.h"

namespace qm::platform {

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

int File::release() noexcept { return std::exchange(fd_, -1); }

Result<File> File::open_read(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(describe_os_error("open " + path, errno));
  return File(fd);
}

Result<File> File::open_write(const std::string& path, unsigned mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return fail(describe_os_error("create " + path, errno));
  return File(fd);
}

Result<File> File::create_new(const std::string& path, unsigned mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return fail(describe_os_error("create " + path, errno));
  return File(fd);
}

Result<std::size_t> File::read_some(std::span<char> buffer) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return fail(describe_os_error("read", errno));
  }
}

Result<std::string> File::read_all(std::size_t max_bytes) {
  std::string bytes;
  struct stat info {};
  if (::fstat(fd_, &info) == 0 && info.st_size > 0) {
    // A hint only: the file may grow or shrink while we read.
    bytes.reserve(std::min<std::size_t>(static_cast<std::size_t>(info.st_size), max_bytes));
  }
  char chunk[65536];
  for (;;) {
    QM_TRY_ASSIGN(n, read_some(chunk));
    if (n == 0) return bytes;
    if (n > max_bytes - bytes.size()) {
      return fail("file is larger than " + std::to_string(max_bytes) + " bytes");
    }
    bytes.append(chunk, n);
  }
}

Result<void> File::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(describe_os_error("write", errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<void> File::sync() {
  if (::fsync(fd_) != 0) return fail(describe_os_error("fsync", errno));
  return {};
}

void File::advise_sequential() { (void)::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL); }

Result<void> File::close() {
  const int fd = release();
  if (fd < 0) return {};
  // On Linux the descriptor is gone even when close() reports EINTR, so it must not be retried
  // (a retry could close a descriptor another thread has just opened).
  if (::close(fd) != 0 && errno != EINTR) return fail(describe_os_error("close", errno));
  return {};
}

Result<std::optional<std::string>> read_file(const std::string& path, std::size_t max_bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return fail(describe_os_error("open " + path, errno));
  }
  File file(fd);
  auto bytes = file.read_all(max_bytes);
  if (!bytes) return fail(path + ": " + bytes.error());
  return std::optional<std::string>(std::move(*bytes));
}

}  // namespace qm::platform
