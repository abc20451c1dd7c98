#pragma once

#include <string>
#include <vector>

#include "common/os_error.h"
#include "platform/file.h"

namespace qm::platform {

// What one of the child's standard descriptors is connected to.
struct Stdio {
  enum class Kind { kInherit, kNull, kPipe, kFd };
  Kind kind = Kind::kInherit;
  int fd = -1;  // for kFd: our descriptor the child gets a copy of

  static Stdio inherit() { return {}; }
  static Stdio null() { return {Kind::kNull}; }
  // A new pipe; our end comes back in SpawnedProcess (close-on-exec).
  static Stdio pipe() { return {Kind::kPipe}; }
  static Stdio from_fd(int fd) { return {Kind::kFd, fd}; }
};

struct SpawnRequest {
  std::string program;            // path of the executable; PATH is not searched
  std::vector<std::string> argv;  // including argv[0]
  std::vector<std::string> env;   // "NAME=value": exactly the child's environment
  std::string working_dir;        // empty: ours
  Stdio in, out, err;
  // Our descriptors the child gets as 3, 4, ... in this order; every other descriptor is closed.
  std::vector<int> extra_fds;
  // Runs the child in a session of its own, so a terminal's hang-up or Ctrl-C aimed at us does not
  // reach it; for processes that must outlive the launcher.
  bool new_session = false;
  // Makes the child the leader of a process group of its own, whose id is the child's pid, so
  // that it ends together with everything it starts (kill_process_group).
  bool new_process_group = false;
};

struct SpawnedProcess {
  int pid = -1;
  File process_fd;  // pidfd, taken right after the spawn
  File in;          // our ends of the pipes that were asked for
  File out;
  File err;
};

// Starts a process with posix_spawn. The child gets no descriptor but 0-2 and `extra_fds`,
// default signal handlers and an empty signal mask. A failure to execute the program (missing,
// not executable) is reported here, not by the child; an empty `argv` fails with EINVAL.
OsResult<SpawnedProcess> spawn(const SpawnRequest& request);

}  // namespace qm::platform
