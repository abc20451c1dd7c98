#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "common/os_error.h"
#include "platform/file.h"
#include "platform/handle.h"

namespace qm::platform {

// How a process ended: its exit code (0-255), or the signal that killed it.
struct ExitStatus {
  enum class Kind { kExited, kSignaled };
  Kind kind = Kind::kExited;
  int code = 0;  // exit code, or signal number for kSignaled

  bool operator==(const ExitStatus&) const = default;
};

// One process, owned by a handle that keeps naming that process even after its id is reused, so
// waits and kills can never reach an unrelated process. Move-only; close-on-exec.
class ProcessHandle {
 public:
  ProcessHandle() = default;
  // Adopts a handle that names a process (see `process_id_of`).
  explicit ProcessHandle(Handle handle) noexcept : handle_(std::move(handle)) {}

  bool is_open() const { return handle_.is_open(); }
  // The handle itself, e.g. to hand to a child through a SpawnRequest; this keeps owning it.
  const Handle& handle() const { return handle_; }

 private:
  Handle handle_;
};

// A handle for the process `pid`.
OsResult<ProcessHandle> open_process(int pid);

// The process id that `handle` names: -1 once that process has ended and been reaped; none when
// `handle` names no process.
std::optional<long> process_id_of(const Handle& handle);

// Waits until the process exits; works for processes that are not our children. With a timeout,
// returns false when the process is still running at its end.
OsResult<bool> wait_for_exit(const ProcessHandle& process,
                             std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// Waits for our child to exit and reaps it, giving how it ended. Only one thread may reap a
// child; a second call fails.
OsResult<ExitStatus> reap_process(const ProcessHandle& process);

// Kills the process. A process that has already exited (but is not yet reaped) is not an error.
OsResult<void> kill_process(const ProcessHandle& process);

// Kills every process of the group whose leader is our child `leader` (spawned with
// `new_process_group`). Call it before reaping the leader: until then its id can name no other
// group. A group with no process left is not an error.
OsResult<void> kill_process_group(int leader);

// Waits until no process of the group `leader` is left (an ended process counts until its parent
// reaps it); false when some are still there after `timeout`. Reap the leader first.
OsResult<bool> wait_for_process_group_end(int leader, std::chrono::milliseconds timeout);

// What a child wrote to its output and error pipes, each cut to the bound it was read with.
struct ChildOutput {
  std::string out;
  std::string err;
};

// Reads a child's output and error pipes together until both end (reading one after the other
// could leave the child blocked on the other's full pipe), keeping at most `max_bytes` of each and
// reading past that bound so the child is never stopped. Closes both. A stream that fails to read
// counts as ended.
ChildOutput read_child_output(File& out, File& err, std::size_t max_bytes);

// "SIGABRT" for 6; "SIG<number>" for a number without a name.
std::string signal_name(int signal);

}  // namespace qm::platform
