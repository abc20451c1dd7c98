#pragma once

#include <string_view>

#include "common/config.h"
#include "common/result.h"
#include "shell/api/shell.h"

namespace qm::app {

// "discord" or "telegram" (exactly) opens the community's link in the default browser.
Result<void> open_community(shell::ShellHandle& shell, const Config& config, std::string_view kind);

}  // namespace qm::app
