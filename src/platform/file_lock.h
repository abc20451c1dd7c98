#pragma once

#include <expected>
#include <string>

#include "common/expected.h"
#include "common/os_error.h"
#include "platform/file.h"

namespace qm::platform {

struct LockFailure {
  bool busy = false;  // another open file holds the lock
  OsError error;      // the failed open or lock
};

template <class T>
using LockResult = Expected<T, LockFailure>;

// An exclusive advisory lock on a lock file, held as long as its handle (or any copy of it, such as
// one handed to a child) stays open.
//
// flock, never fcntl/lockf record locks: record locks belong to the process and vanish when *any*
// descriptor of the file is closed, so a status probe opening and closing the same file would
// silently drop a lock held elsewhere in the process. flock belongs to the open file, so even a
// second open in this process sees the lock as busy.
class FileLock {
 public:
  // Opens (creating with mode 0600, so no other user can take our lock) and locks without
  // waiting.
  static LockResult<FileLock> try_acquire(const std::string& path);

  FileLock(FileLock&&) noexcept = default;
  FileLock& operator=(FileLock&&) noexcept = default;

  // The locked file, e.g. to hand a copy to a child that keeps the lock; this keeps owning it.
  const Handle& handle() const { return file_.handle(); }
  // Hands the locked descriptor over, e.g. to give it to a child that keeps the lock.
  File release() && { return std::move(file_); }

 private:
  explicit FileLock(File file) : file_(std::move(file)) {}
  File file_;
};

// Whether the lock could be taken right now: takes it and lets it go at once.
LockResult<void> probe_lock(const std::string& path);

}  // namespace qm::platform
