#include "platform/handle.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace qm::platform {

Handle& Handle::operator=(Handle&& other) noexcept {
  if (this != &other) {
    if (is_open()) ::close(native_);
    native_ = other.release();
  }
  return *this;
}

Handle::~Handle() {
  if (is_open()) ::close(native_);
}

NativeHandle Handle::release() noexcept { return std::exchange(native_, kNone); }

OsResult<void> Handle::close() {
  const NativeHandle fd = release();
  if (fd == kNone) return {};
  // On Linux the descriptor is gone even when close() reports EINTR, so it must not be retried
  // (a retry could close a descriptor another thread has just opened).
  if (::close(fd) != 0 && errno != EINTR) return fail(OsError{"close", errno, {}});
  return {};
}

}  // namespace qm::platform
