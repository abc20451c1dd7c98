#pragma once

#include <cstdio>
#include <span>
#include <string>

#include "common/config.h"

namespace qm::app {

// {"version":..,"buildId":..,"api":..,"gameTls":..}: the backend base without its closing slash,
// and the backend host with the game's TLS port.
std::string build_info_json(const Config& config);

// The first start-up step. "--quelmarin-build-info" prints the build information line; the
// helper switch ends the process too (its helper comes with the self-update). True when the
// process's work is done. Switches count only as whole arguments.
bool handle_self_update_switches(std::span<const std::string> argv, const Config& config,
                                 std::FILE* out);

}  // namespace qm::app
