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

}  // namespace qm::test
