#pragma once

#include <string>

#include "common/os_error.h"
#include "platform/process.h"
#include "platform/spawn.h"

namespace qm::test {

struct Finished {
  platform::ExitStatus status;
  std::string out;  // standard output when the request asked for a pipe
  std::string err;  // standard error likewise
};

// Spawns, reads the piped outputs to their end, and reaps the process.
OsResult<Finished> run_to_end(const platform::SpawnRequest& request);

// The file `name` of /proc/`pid` ("stat", "environ", "comm"), whole. Empty when there is no such
// process or when it ended while being read: the kernel then fails the read (ESRCH) rather than
// ending the file, and a process a test looks at may end at any moment.
std::string read_process_file(const std::string& pid, const std::string& name);

}  // namespace qm::test
