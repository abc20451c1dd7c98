#pragma once

#include <string>

#include "common/result.h"
#include "platform/environment.h"

namespace qm::settings {

// The folder under which the launcher keeps all of its files: "Quelmarin" under $XDG_DATA_HOME,
// or under $HOME/.local/share when that is not set. Only computes the path; every user makes the
// sub-folders it writes to.
Result<std::string> data_root(const platform::Environment& env);
Result<std::string> data_root();

}  // namespace qm::settings
