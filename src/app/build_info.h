#pragma once

#include <cstdio>
#include <functional>
#include <span>
#include <string>

#include "common/config.h"

namespace qm::app {

// {"version":..,"buildId":..,"api":..,"gameTls":..}: the backend base without its closing slash,
// and the backend host with the game's TLS port.
std::string build_info_json(const Config& config);

// The first start-up step. "--quelmarin-build-info" prints the build information line, wherever
// it stands; otherwise "--quelmarin-self-update-helper" runs `run_helper` to its end. True when
// the process's work is done. Switches count only as whole arguments.
bool handle_self_update_switches(std::span<const std::string> argv, const Config& config,
                                 std::FILE* out, const std::function<void()>& run_helper);

}  // namespace qm::app
