// The test launcher: the real start-up with its configuration read from a JSON file, named by
// "--qm-test-config=PATH" on the command line (or QM_TEST_CONFIG, which children re-executed as
// lock holders inherit). Never installed. "page": "fixture" serves the small test page instead of
// the launcher's page; "icon": false starts it as if it carried no window icon.
//
// With "test_script" set, that script runs in the page after the document is parsed and may post
// to the "qmtest" handler; each message is appended as one line to "test_report", and these
// messages also act:
//   emit <event> <payload json>   the core pushes the event to the page
//   state <STATE>                 the stored game state becomes STATE
//   notice <STATE> [<ms>]         a launch job's end notice for STATE, shown for <ms> when
//                                 given, else for the configuration's notice lifetime
// The window adds a line for each context menu the page asks for, with the items it leaves there
// named by the engine: "context-menu editable [cut copy paste …]" or "context-menu page []".
//
// With "self_update_headless": true the launcher runs its self-update without a window, as its
// page would: "--qm-test-install" checks, downloads and installs and ends with the code the
// install asks for; "--quelmarin-update-ready=JOB" confirms and reports "ready ok" or "ready
// <text>"; no argument reports "started <version>". The switches of the start-up keep their way.
//
// The lock-holder switch comes before the configuration, as in the shipped launcher: the holder
// is started with no environment and no configuration of its own.
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "app/launch_notice.h"
#include "game/lock.h"
#include "main/entry.h"
#include "main/test_setup.h"
#include "network/backend.h"
#include "platform/environment.h"
#include "platform/own_process.h"
#include "self_update/check.h"
#include "self_update/download.h"
#include "self_update/helper.h"
#include "self_update/install.h"
#include "self_update/ready.h"
#include "shell/api/embedded_assets.h"

namespace {

[[noreturn]] void finish(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(code);
}

std::optional<qm::game::GameState> state_named(const std::string& name) {
  using qm::game::GameState;
  for (GameState state :
       {GameState::kStarting, GameState::kRunning, GameState::kStopped, GameState::kFailed}) {
    if (qm::game::to_string(state) == name) return state;
  }
  return std::nullopt;
}

void report_line(const std::string& report, const std::string& line) {
  if (!report.empty()) std::ofstream(report, std::ios::app) << line << "\n";
}

bool has_argument(const std::vector<char*>& args, std::string_view wanted, bool prefix = false) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string_view argument = args[i];
    if (argument == wanted || (prefix && argument.starts_with(wanted))) return true;
  }
  return false;
}

// The self-update's steps as the page takes them, for process tests without a display.
int run_self_update_headless(const qm::Config& config, const std::vector<char*>& args,
                             const std::string& report) {
  namespace su = qm::self_update;
  const qm::platform::Environment& env = qm::platform::process_environment();
  if (has_argument(args, "--qm-test-install")) {
    su::Runtime runtime;
    auto checked = su::launcher_update_check(runtime, config, env);
    if (!checked) return report_line(report, "check " + checked.error()), 1;
    auto downloaded = su::launcher_update_download(runtime, config, env);
    if (!downloaded) return report_line(report, "download " + downloaded.error()), 1;
    int exit_code = 1;
    su::InstallHost host = su::process_install_host([&exit_code](int code) { exit_code = code; });
    auto installed = su::launcher_update_install(runtime, config, env, host);
    if (!installed) return report_line(report, "install " + installed.error()), 1;
    return exit_code;
  }
  std::vector<std::string> argv(args.begin(), args.end());
  if (has_argument(args, su::kReadySwitch, true)) {
    auto ready = su::launcher_update_ready(config, env, argv, qm::platform::executable_path);
    report_line(report, ready ? std::string("ready ok") : "ready " + ready.error());
    return 0;
  }
  report_line(report, "started " + config.version);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qm::game::run_game_lock_owner(std::vector<std::string>(argv, argv + argc))) finish(0);
  std::string config_path;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--qm-test-config=", 17) == 0) {
      config_path = argv[i] + 17;
      continue;
    }
    args.push_back(argv[i]);
  }
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read before any thread starts
  const char* config_from_environment = std::getenv("QM_TEST_CONFIG");
  if (config_path.empty() && config_from_environment) config_path = config_from_environment;
  static qm::entry::TestSetup setup;
  if (config_path.empty() || !qm::entry::load_test_setup(config_path, setup)) {
    std::fprintf(stderr,
                 "qm-test-launcher: give --qm-test-config=PATH with a JSON configuration\n");
    finish(2);
  }
#ifdef QM_TEST_BUILD_VERSION
  // A second build of the test launcher carries its own version, as a newer release would.
  setup.config.version = QM_TEST_BUILD_VERSION;
#endif
  if (qm::Result<void> valid = qm::network::validate_config(setup.config); !valid) {
    std::fprintf(stderr, "error while running QUELMARIN launcher: %s\n", valid.error().c_str());
    finish(101);
  }

  if (setup.self_update_headless && !has_argument(args, "--quelmarin-self-update-helper") &&
      !has_argument(args, "--quelmarin-build-info")) {
    std::signal(SIGPIPE, SIG_IGN);
    finish(run_self_update_headless(setup.config, args, setup.report));
  }

  qm::entry::TestHooks hooks;
  hooks.without_icon = setup.without_icon;
  hooks.user_script = setup.script;
  hooks.message = [](qm::app::App& app, const std::shared_ptr<qm::shell::ShellHandle>& handle,
                     const std::string& message) {
    if (!setup.report.empty()) {
      std::ofstream(setup.report, std::ios::app) << message << "\n";
    }
    std::size_t space = message.find(' ');
    std::string verb = message.substr(0, space);
    std::string rest = space == std::string::npos ? "" : message.substr(space + 1);
    if (verb == "emit") {
      std::size_t split = rest.find(' ');
      handle->emit(rest.substr(0, split),
                   split == std::string::npos ? "null" : rest.substr(split + 1));
    } else if (verb == "state") {
      if (auto state = state_named(rest)) {
        auto status = app.state.game->current_status->get();
        status.state = *state;
        app.state.game->current_status->replace(status);
      }
    } else if (verb == "notice") {
      std::size_t split = rest.find(' ');
      std::chrono::milliseconds lifetime = app.services.config->notice_lifetime;
      if (split != std::string::npos) {
        const std::string ms = rest.substr(split + 1);
        long long count = 0;
        auto [end, error] = std::from_chars(ms.data(), ms.data() + ms.size(), count);
        if (error != std::errc() || end != ms.data() + ms.size()) return;
        lifetime = std::chrono::milliseconds(count);
      }
      if (auto state = state_named(rest.substr(0, split))) {
        qm::app::show_tray_notice(handle, {*state, std::nullopt, "", std::nullopt}, lifetime);
      }
    }
  };
  finish(qm::entry::launch(setup.config, static_cast<int>(args.size()), args.data(),
                           setup.fixture_page ? qm::assets::fixture() : qm::assets::page(),
                           std::move(hooks)));
}
