#pragma once

#include "common/os_error.h"

namespace qm::platform {

// The system's own name for an open file, socket or process: a descriptor on POSIX systems. Only
// the implementation and a toolkit's main loop, which watches sockets by it, look inside.
using NativeHandle = int;

// Owns one open object of the system: move-only, closed when destroyed. Every handle the
// platform opens is kept from child processes (close-on-exec), so a child only ever gets what a
// spawn hands it on purpose.
class Handle {
 public:
  Handle() = default;
  // Adopts `native` (which should already be close-on-exec).
  explicit Handle(NativeHandle native) noexcept : native_(native) {}
  Handle(Handle&& other) noexcept : native_(other.release()) {}
  Handle& operator=(Handle&& other) noexcept;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle();

  bool is_open() const { return native_ != kNone; }
  NativeHandle native() const { return native_; }
  // Gives up ownership without closing.
  NativeHandle release() noexcept;
  // Closes and reports what the system's close says (delayed write errors show up here).
  OsResult<void> close();

 private:
  static constexpr NativeHandle kNone = -1;
  NativeHandle native_ = kNone;
};

}  // namespace qm::platform
