#pragma once

#include <functional>
#include <span>
#include <string>

#include "common/config.h"
#include "common/os_error.h"
#include "common/result.h"
#include "platform/environment.h"

namespace qm::self_update {

// The command `launcher_update_ready`. Without "--quelmarin-update-ready=" among the arguments it
// does nothing; with it, it checks that this very launcher (its path and version) is what the
// named job installed and writes the job's "ready" for the waiting helper.
Result<void> launcher_update_ready(const Config& config, const platform::Environment& env,
                                   std::span<const std::string> argv,
                                   const std::function<OsResult<std::string>()>& executable_path);

}  // namespace qm::self_update
