/*
 * Assembles the launcher's start-up and runs it. launch fills an app::Startup with the
 * configuration, the command line, the environment, system info, a libsecret credential store, a
 * data-root finder, a thread pool for asynchronous tasks, a telemetry start hook and a GTK shell
 * maker, then hands it to app::run and returns its exit code. The data root is looked up anew at
 * each use, not cached. Test hooks may drop the window icon and add a page script and a message
 * handler.
 */
#include "main/entry.h"

#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "app/run.h"
#include "common/thread_pool.h"
#include "platform/environment.h"
#include "platform/own_process.h"
#include "platform/runtime_dir.h"
#include "platform/secret/libsecret_store.h"
#include "platform/system_info.h"
#include "settings/data_root.h"
#include "shell/api/asset_server.h"
#include "shell/api/embedded_assets.h"
#include "shell/gtk/gtk_shell.h"
#include "telemetry/upload.h"

namespace qm::assets {
const shell::AssetStore& resources();
}

namespace qm::entry {
namespace {

// Errors from the environment lookup pass through; success only turns the string into a path.
Result<std::filesystem::path> find_data_root() {
  QM_TRY_ASSIGN(root, settings::data_root(platform::process_environment()));
  return std::filesystem::path(root);
}

// Made on the first asynchronous command, so a second start or a switch mode never starts a
// thread. Never destroyed: the process ends with _exit.
ThreadPool& pool() {
  static ThreadPool* instance = new ThreadPool();
  return *instance;
}

// An empty vector when the embedded resources hold no "/icon.png".
std::vector<std::uint8_t> icon_png() {
  for (const shell::AssetEntry& entry : assets::resources().entries) {
    if (entry.key == "/icon.png") return shell::decompress(entry);
  }
  return {};
}

// An empty string when the current folder cannot be read, for instance after it was removed.
std::string current_folder() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? std::string() : folder.string();
}

}  // namespace

int launch(const Config& config, int argc, char** argv, const shell::AssetStore& page,
           TestHooks hooks) {
  // A peer that closes a pipe or socket must give an error, not end the launcher.
  std::signal(SIGPIPE, SIG_IGN);

  app::Startup startup;
  startup.services.config = &config;
  startup.services.argv.assign(argv, argv + argc);
  startup.services.env = &platform::process_environment();
  startup.services.system = &platform::system_info();
  // Static, so its address stays valid for the telemetry worker and every command after launch
  // returns.
  static platform::LibsecretStore credentials;
  startup.services.credentials = &credentials;
  startup.services.data_root = find_data_root;
  startup.services.executable_path = platform::executable_path;
  startup.services.spawn_async = [](std::function<void()> task) { pool().post(std::move(task)); };
  // Captures `config` by reference; both callers pass a Config with static storage, so it outlives
  // the worker.
  startup.start_telemetry_worker = [&config] {
    telemetry::start_telemetry_worker({&config,
                                       &platform::process_environment(),
                                       &credentials,
                                       {find_data_root, &system_clock(), config.version}},
                                      telemetry::kUploadPeriod);
  };

  const platform::Environment& env = platform::process_environment();
  startup.cwd = current_folder();
  // XDG_ACTIVATION_TOKEN wins, then DESKTOP_STARTUP_ID, else an empty token.
  startup.activation_token =
      env.get("XDG_ACTIVATION_TOKEN").value_or(env.get("DESKTOP_STARTUP_ID").value_or(""));
  startup.make_shell = [&config, &env] {
    Result<std::filesystem::path> root = find_data_root();
    // The runtime folder falls back to the data root's parent, or to "/tmp" when no data root can
    // be found.
    std::string fallback = root ? root->parent_path().string() : "/tmp";
    return shell::gtk::make_gtk_shell({config.app_id, platform::runtime_dir(env, fallback)});
  };
  startup.assets = &page;
  if (!hooks.without_icon) startup.icon_png = icon_png();
  startup.test_user_script = std::move(hooks.user_script);
  startup.test_message = std::move(hooks.message);
  return app::run(std::move(startup));
}

}  // namespace qm::entry
