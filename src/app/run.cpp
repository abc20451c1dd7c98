#include "app/run.h"

#include <cstdio>

#include "app/build_info.h"
#include "app/community_services.h"
#include "app/launcher.h"
#include "app/messages.h"
#include "game/lock.h"
#include "self_update/helper.h"
#include "shell/api/asset_server.h"
#include "shell/api/csp.h"

namespace qm::app {

int run(Startup startup) {
  Services& services = startup.services;
  const Config& config = *services.config;
  auto run_helper = [&] { self_update::run_update_helper(config, *services.env); };
  if (handle_self_update_switches(services.argv, config, stdout, run_helper)) return 0;
  if (game::run_game_lock_owner(services.argv)) return 0;

  // The guard comes before the telemetry worker: a second start must not begin an upload pass
  // beside the running launcher's and then die in the middle of it.
  std::unique_ptr<shell::Shell> shell = startup.make_shell();
  shell::HandoverMessage handover{services.argv, startup.cwd, startup.activation_token};
  if (shell->acquire_single_instance(handover) == shell::InstanceRole::kHandedOver) return 0;

  if (startup.start_telemetry_worker) startup.start_telemetry_worker();

  // Never freed: pool tasks, watchers and the presence thread may still use the states while the
  // process ends by _exit after the loop.
  App& app = *new App{std::move(services), AppState{}, nullptr};
  app.services.start_presence_thread = [&app](std::shared_ptr<shell::ShellHandle> handle) {
    start_presence(app, std::move(handle));
  };

  shell::AssetServer assets(*startup.assets, std::string(shell::kShippedPolicy));
  shell::AppOptions options;
  options.product_name = config.product_name;
  options.version = config.version;
  options.app_id = config.app_id;
  options.window.title = config.product_name;
  options.icon_png = startup.icon_png;
  options.assets = &assets;
  options.core_events = {std::string(messages::kGameJobEvent)};
  // The page's profile (local storage) is storage identity: it stays beside the data root,
  // under the application identifier, for every version.
  if (Result<std::filesystem::path> root = app.services.data_root()) {
    options.website_data_dir = (root->parent_path() / config.app_id / "webview").string();
  }
  options.test_user_script = std::move(startup.test_user_script);
  if (startup.test_message) {
    options.test_message = [&app, hook = std::move(startup.test_message)](
                               std::shared_ptr<shell::ShellHandle> handle,
                               const std::string& message) {
      hook(app, std::move(handle), message);
    };
  }

  Launcher launcher(app, startup.icon_png);
  return shell->run(options, launcher);
}

}  // namespace qm::app
