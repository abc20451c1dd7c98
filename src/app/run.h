#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "common/config.h"
#include "shell/api/asset_store.h"
#include "shell/api/shell.h"

namespace qm::app {

// Everything start-up takes from the entry that calls it.
struct Startup {
  Services services;  // services.config and services.argv set
  std::string cwd;
  std::string activation_token;
  std::function<std::unique_ptr<shell::Shell>()> make_shell;
  // Starts the telemetry upload worker once per process.
  std::function<void()> start_telemetry_worker;
  const shell::AssetStore* assets = nullptr;
  std::vector<std::uint8_t> icon_png;
  // Test launcher only: a page script and what its messages do.
  std::string test_user_script;
  std::function<void(App&, std::shared_ptr<shell::ShellHandle>, const std::string&)> test_message;
};

// The launcher's start-up, in its modes: the build-information and helper switches, the lock
// holder, the single-instance guard (a second start hands over and ends here, before any thread of
// its own), the telemetry worker, the managed states and the event loop. Returns the exit code.
int run(Startup startup);

}  // namespace qm::app
