#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "common/os_error.h"

namespace qm::platform {

std::expected<FileLock, LockFailure> FileLock::try_acquire(const std::string& path) {
  // Close-on-exec: a child that inherited the descriptor would keep the lock after we close ours.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int error = errno;
    return std::unexpected(LockFailure{false, {"open", error, path}});
  }
  File file(fd);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EINTR) continue;
    const bool busy = error == EWOULDBLOCK;
    return std::unexpected(LockFailure{busy, {"flock", error, path}});
  }
  return FileLock(std::move(file));
}

std::expected<void, LockFailure> probe_lock(const std::string& path) {
  auto lock = FileLock::try_acquire(path);
  if (!lock) return std::unexpected(std::move(lock.error()));
  return {};
}

}  // namespace qm::platform
