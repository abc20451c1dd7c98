#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "common/os_error.h"
#include "platform/file.h"
#include "platform/handle.h"
#include "platform/process.h"

namespace qm::platform {

// What one of the child's standard streams is connected to.
struct Stdio {
  enum class Kind { kInherit, kNull, kPipe, kHandle };
  Kind kind = Kind::kInherit;
  // For kHandle: ours, the child gets a copy; it must stay open until the spawn returns.
  const Handle* handle = nullptr;

  static Stdio inherit() { return {}; }
  static Stdio null() { return {Kind::kNull}; }
  // A new pipe; our end comes back in SpawnedProcess (close-on-exec).
  static Stdio pipe() { return {Kind::kPipe}; }
  static Stdio from(const Handle& handle) { return {Kind::kHandle, &handle}; }
  static Stdio from(const Handle&& handle) = delete;  // would be closed before the spawn
};

struct SpawnRequest {
  std::string program;            // path of the executable; PATH is not searched
  std::vector<std::string> argv;  // including argv[0]
  std::vector<std::string> env;   // "NAME=value": exactly the child's environment
  std::string working_dir;        // empty: ours
  Stdio in, out, err;
  // Our handles the child gets besides its standard streams, in this order (it finds them with
  // `inherited_handle`); every other handle is closed in the child.
  std::vector<std::reference_wrapper<const Handle>> extra_handles;
  // Runs the child in a session of its own, so a terminal's hang-up or Ctrl-C aimed at us does not
  // reach it; for processes that must outlive the launcher.
  bool new_session = false;
  // Makes the child the leader of a process group of its own, whose id is the child's pid, so
  // that it ends together with everything it starts (kill_process_group).
  bool new_process_group = false;
};

struct SpawnedProcess {
  int pid = -1;
  ProcessHandle process;  // taken right after the spawn
  File in;                // our ends of the pipes that were asked for
  File out;
  File err;
};

// Starts a process. The child gets no handle but its standard streams and `extra_handles`,
// default signal handlers and an empty signal mask. A failure to execute the program (missing,
// not executable) is reported here, not by the child; an empty `argv` fails with EINVAL.
OsResult<SpawnedProcess> spawn(const SpawnRequest& request);

// In a process spawned with `extra_handles`: the one at `index`, now owned by the caller. Nothing
// checks that the parent passed that many; a caller that cannot be sure checks what it got.
Handle inherited_handle(std::size_t index);

}  // namespace qm::platform
