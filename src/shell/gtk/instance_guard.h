#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_lock.h"
#include "platform/socket.h"
#include "shell/api/shell.h"

namespace qm::shell::gtk {

// One launcher per user: an flock on "instance.lock" and a listening Unix socket "instance.sock",
// both in a private (0700) folder of the runtime directory. A second start finds the lock taken,
// sends its arguments and working folder over the socket and ends.
class InstanceGuard {
 public:
  InstanceGuard(std::string folder) : folder_(std::move(folder)) {}
  ~InstanceGuard();

  // kPrimary: this process holds the lock and listens. kHandedOver: `message` reached the running
  // launcher. The folder is made with its parents. When the guard cannot work at all (no folder),
  // or the lock is held but nobody takes the hand-over, the process runs as primary.
  InstanceRole acquire(const HandoverMessage& message);

  // Starts accepting hand-overs on the GLib main loop; `on_message` runs on the main thread.
  void listen(std::function<void(HandoverMessage)> on_message);

 private:
  std::string folder_;
  std::optional<platform::FileLock> lock_;
  platform::LocalListener listener_;
  std::function<void(HandoverMessage)> on_message_;
};

}  // namespace qm::shell::gtk
