#pragma once

#include <string>

#include "platform/environment.h"

namespace qm::platform {

// The per-user runtime folder ($XDG_RUNTIME_DIR) for sockets and lock files that must not
// outlive the session; `fallback` when the variable is unset, empty or not an absolute path.
std::string runtime_dir(const Environment& environment, const std::string& fallback);

}  // namespace qm::platform
