/*
 * Produces the build-information JSON line and handles the two start-up switches.
 */
#include "app/build_info.h"

#include <nlohmann/json.hpp>

#include "common/json_write.h"
#include "network/backend.h"
#include "self_update/document.h"

namespace qm::app {

std::string build_info_json(const Config& config) {
  std::string host;
  // The configuration is validated before anything runs, so the base always parses here.
  if (Result<Url> base = network::parse_backend_base(config.backend_base)) {
    host = base->host;  // IPv6 keeps its brackets
  }
  nlohmann::ordered_json info;
  info["version"] = config.version;
  info["buildId"] = config.build_id;
  info["api"] = self_update::api_text(config);
  // Example: a backend host of [::1] and a TLS port of 8443 give "[::1]:8443".
  info["gameTls"] = host + ":" + std::to_string(config.game_tls_port);
  return dump_compact(info);
}

bool handle_self_update_switches(std::span<const std::string> argv, const Config& config,
                                 std::FILE* out, const std::function<void()>& run_helper) {
  // All arguments are scanned for the build-info switch first, so it wins even when the helper
  // switch stands earlier.
  for (const std::string& argument : argv) {
    if (argument != "--quelmarin-build-info") continue;
    std::string line = build_info_json(config) + "\n";
    std::fwrite(line.data(), 1, line.size(), out);
    // Flushed so the line is written out before the caller is told the work is done.
    std::fflush(out);
    return true;
  }
  for (const std::string& argument : argv) {
    if (argument == "--quelmarin-self-update-helper") {
      run_helper();
      return true;
    }
  }
  return false;
}

}  // namespace qm::app
