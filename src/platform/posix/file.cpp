#include "platform/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/posix/metadata_of.h"
#include "platform/posix/open_regular.h"

namespace qm::platform {
namespace {

OsResult<File> open_with(const std::string& path, int flags, unsigned mode, std::string_view what) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) return fail(OsError{what, errno, path});
  return File(fd);
}

}  // namespace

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

OsResult<File> File::open_read(const std::string& path, Links links) {
  // O_NOCTTY: a terminal opened under a file's name never becomes our controlling terminal.
  const int flags = O_RDONLY | O_NOCTTY | (links == Links::kNoFollow ? O_NOFOLLOW : 0);
  return open_with(path, flags, 0, "open");
}

OsResult<File> File::open_write(const std::string& path, unsigned mode) {
  return open_regular(path, O_WRONLY | O_CREAT | O_TRUNC, mode, "create");
}

OsResult<File> File::create_new(const std::string& path, unsigned mode) {
  return open_with(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode, "create");
}

OsResult<File> File::open_folder(const std::string& path) {
  return open_with(path, O_RDONLY | O_DIRECTORY, 0, "open folder");
}

OsResult<std::size_t> File::read_some(std::span<char> buffer) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return fail(OsError{"read", errno, {}});
  }
}

OsResult<std::string> File::read_all(std::size_t max_bytes) {
  std::string bytes;
  if (auto info = metadata_at(fd_, "", AT_EMPTY_PATH); info && info->size > 0) {
    // A hint only: the file may grow or shrink while we read.
    bytes.reserve(std::min<std::uint64_t>(info->size, max_bytes));
  }
  char chunk[65536];
  for (;;) {
    QM_TRY_ASSIGN(n, read_some(chunk));
    if (n == 0) return bytes;
    if (n > max_bytes - bytes.size()) return fail(OsError{"read", EFBIG, {}});
    bytes.append(chunk, n);
  }
}

OsResult<void> File::write_all(std::string_view bytes) { return platform::write_all(fd_, bytes); }

OsResult<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(OsError{"write", errno, {}});
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

OsResult<void> File::sync() {
  if (::fsync(fd_) != 0) return fail(OsError{"fsync", errno, {}});
  return {};
}

void File::advise_sequential() { (void)::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL); }

OsResult<void> File::close() {
  const int fd = release();
  if (fd < 0) return {};
  // On Linux the descriptor is gone even when close() reports EINTR, so it must not be retried
  // (a retry could close a descriptor another thread has just opened).
  if (::close(fd) != 0 && errno != EINTR) return fail(OsError{"close", errno, {}});
  return {};
}

}  // namespace qm::platform
