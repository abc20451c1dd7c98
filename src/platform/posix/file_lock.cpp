#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "common/os_error.h"
#include "platform/posix/open_regular.h"

namespace qm::platform {

LockResult<FileLock> FileLock::try_acquire(const std::string& path) {
  // Close-on-exec: a child that inherited the descriptor would keep the lock after we close ours.
  // Never through a symbolic link and only ever a regular file: a lock file is created in
  // folders the player can write, and a link planted there must not make us create or lock
  // another file.
  auto opened = open_regular(path, O_RDWR | O_CREAT, 0600, "open");
  if (!opened) return std::unexpected(LockFailure{false, std::move(opened.error())});
  File file = std::move(*opened);
  while (::flock(file.handle().native(), LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EINTR) continue;
    const bool busy = error == EWOULDBLOCK;
    return std::unexpected(LockFailure{busy, {"flock", error, path}});
  }
  return FileLock(std::move(file));
}

LockResult<void> probe_lock(const std::string& path) {
  auto lock = FileLock::try_acquire(path);
  if (!lock) return std::unexpected(std::move(lock.error()));
  return {};
}

}  // namespace qm::platform
