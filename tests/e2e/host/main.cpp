// qm-e2e-host: the launcher's core behind a loopback HTTP page server, for browser tests. Never
// installed.
//
//   qm-e2e-host --home=DIR --fake-java=PATH [--long-session=SECONDS]
//   qm-e2e-host --home=DIR --config=PATH
//
// DIR (empty, made by the caller) holds the data root. With --fake-java the core talks to a
// scripted fake backend whose game is the fake game; with --config it takes the test launcher's
// configuration file (as the demo backend writes it) and talks to whatever backend that names,
// and the control origin only reports. A game session of SECONDS or more (600 unless given) may be
// surveyed afterwards. The host prints one JSON line
// {"page": "http://127.0.0.1:P", "control": "http://127.0.0.1:Q"} and runs until its standard
// input closes or SIGINT, SIGTERM or SIGHUP comes; either way it first ends a game still running
// and waits until the game and its lock holder are gone. It exits with 0, or 1 when a server never
// ran (at once, saying which) or the game did not end. The page origin serves the real page and
// the bridge (see page_server.h); the control origin, which the page never learns, drives the fake
// backend and reports:
//   POST /approve            the pending device becomes trusted at its next poll
//   POST /confirm-registration  the pending registration completes at its next status check
//   POST /expire-registration  the pending registration expires at its next status check
//   POST /release-downloads  the held-back release file downloads
//   POST /finish-game        the running fake game ends (500 when it still runs after the
//                            patience bound)
//   POST /offer-update       the launcher update document offers a newer, mandatory version
//   POST /release-update-download  the held-back launcher installer downloads
//   POST /core-sign-out      the core forgets the signed-in account behind the page's back
//   POST /unlink             the profile names no Minecraft account from now on
//   POST /untitled-post      the news feed gains a post without a title
//   POST /news-down, /news-up  the news feed fails with 503, or answers again
//   POST /profile-down, /profile-up  the profile fails with 503, or answers again
//   POST /nickname?value=NAME  the profile names NAME as the game nickname from now on
//   POST /long-texts, /usual-texts  the profile's "about" and city names and a news post hold the
//                            longest texts they may, without a space, the server status is the
//                            one with the longest label, and the installed shader mod carries a
//                            version of 96 characters without a space; or the usual ones again
//   POST /hold?command=NAME  the page's replies to the bridge command NAME wait from now on
//   POST /release?command=NAME  they go out (the waiting ones at once), and later ones pass
//   GET  /state              {"backend": [{"method","path","browser"}], "deepLink", "openedUris",
//                             "windowOps", "notices", "exitCode"}
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "app/app.h"
#include "app/launcher.h"
#include "app/messages.h"
#include "common/thread_pool.h"
#include "game/launch_plan.h"
#include "game/lock.h"
#include "game/runtime.h"
#include "main/test_setup.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "settings/data_root.h"
#include "shell/api/asset_server.h"
#include "shell/api/bridge_router.h"
#include "shell/api/csp.h"
#include "shell/api/embedded_assets.h"
#include "telemetry/upload.h"
#include "tests/e2e/host/event_hub.h"
#include "tests/e2e/host/headless_shell.h"
#include "tests/e2e/host/page_server.h"
#include "tests/e2e/host/reply_gate.h"
#include "tests/e2e/host/scripted_backend.h"
#include "tests/support/fake_system_info.h"
#include "tests/support/game_release.h"
#include "tests/support/memory_credential_store.h"
#include "tests/support/stop_signals.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace {

namespace fs = std::filesystem;
using namespace qm;

// The folder of the scripted backend's certificate authority, once there is one. The host ends
// without destructors (finish), so it removes the folder itself.
std::filesystem::path temporary_folder;

[[noreturn]] void finish(int code) {
  if (!temporary_folder.empty()) {
    std::error_code ignored;
    fs::remove_all(temporary_folder, ignored);
  }
  // Game watchers and pool threads may still run: no static destructor may pull their state away.
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(code);
}

// The data root, and the game state once the core is made: the stop paths end the game through
// them. The game and its lock holder run in sessions of their own, as a player's must, so nothing
// else ends them with the host.
std::filesystem::path data_root_folder;
std::atomic<game::GameRuntime*> game_runtime{nullptr};

// Kills the process `pid` if it runs the game program of the data root. The handle is taken
// before the program is checked, so an id the game left and another process took is never killed.
void kill_game(std::uint32_t pid) {
  auto process = platform::open_process(static_cast<int>(pid));
  if (!process) return;
  std::error_code unknown;
  const fs::path program = "/proc/" + std::to_string(pid) + "/exe";
  if (fs::equivalent(program, data_root_folder / game::kJavaRuntime, unknown)) {
    (void)platform::kill_process(*process);
  }
}

// Ends the game the core runs, if any, and waits until the core has reaped it and its lock holder
// has let go of the lock: the test removes the folder they run from once the host has ended. A
// launch still preparing is left alone (it may wait for a download the test holds back). False
// when the game still runs after the patience bound.
bool end_game() {
  game::GameRuntime* runtime = game_runtime.load();
  if (runtime == nullptr) return true;
  const Result<fs::path> root = data_root_folder;
  const bool ended = test::wait_until(
      [&] {
        const game::GameStatus stored = runtime->current_status->get();
        if (stored.state == game::GameState::kRunning && stored.pid) kill_game(*stored.pid);
        return game::game_status(*runtime, root).state != game::GameState::kRunning;
      },
      test::kPatience, std::chrono::milliseconds(10));
  if (!ended) std::fprintf(stderr, "qm-e2e-host: the game did not end\n");
  return ended;
}

// The end of a host that ran: by its input closing or by a stop signal, whichever comes first.
// A game left running fails the host.
[[noreturn]] void stop() {
  static std::mutex stopping;
  stopping.lock();  // the other way out waits here until this one has ended the process
  finish(end_game() ? 0 : 1);
}

std::string option(int argc, char** argv, const std::string& name) {
  const std::string prefix = "--" + name + "=";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) return argv[i] + prefix.size();
  }
  return "";
}

// 96 characters without a space: a version the shader mod's jar name may carry.
const std::string kLongModVersion = "99999.99999.99999.99999-" + std::string(72, 'w');

// The launch manifest an installed release leaves in the data root, which the mod settings read
// the installed mods' versions from. With the longest texts it names the shader mod's jar with a
// version of 96 characters without a space; the usual texts put back what was there before
// (nothing, unless a game was prepared).
class InstalledManifest {
 public:
  explicit InstalledManifest(fs::path path) : path_(std::move(path)) {}

  void hold_long_version() {
    std::lock_guard lock(mutex_);
    if (!held_) {
      std::error_code unknown;
      if (fs::exists(path_, unknown)) before_ = test::read_test_file(path_);
      held_ = true;
    }
    nlohmann::ordered_json manifest = test::game_release::launch_manifest();
    for (nlohmann::ordered_json& mod : manifest["mods"]) {
      if (mod["path"].get<std::string>().starts_with("instances/alpha/mods/iris-neoforge-")) {
        mod["path"] = "instances/alpha/mods/iris-neoforge-" + kLongModVersion + ".jar";
      }
    }
    test::write_test_file(path_, manifest.dump());
  }

  void restore() {
    std::lock_guard lock(mutex_);
    if (!held_) return;
    if (before_) {
      test::write_test_file(path_, *before_);
    } else {
      fs::remove(path_);
    }
    held_ = false;
    before_.reset();
  }

 private:
  fs::path path_;
  std::mutex mutex_;
  // Guarded by mutex_: whether the long version is in place, and the file it replaced (none when
  // there was no file).
  bool held_ = false;
  std::optional<std::string> before_;
};

nlohmann::json state_json(e2e::ScriptedBackend* backend, const e2e::HeadlessShell& shell) {
  nlohmann::json requests = nlohmann::json::array();
  for (const test::RecordedRequest& request :
       backend ? backend->requests() : std::vector<test::RecordedRequest>{}) {
    requests.push_back({{"method", request.method},
                        {"path", request.path()},
                        {"body", request.body},
                        {"browser", e2e::is_browser_request(request)}});
  }
  e2e::DesktopRecord record = shell.record();
  return {{"backend", requests},
          {"deepLink", backend ? backend->deep_link() : ""},
          {"openedUris", record.opened_uris},
          {"windowOps", record.window_ops},
          {"notices", record.notices},
          {"exitCode", record.exit_code ? nlohmann::json(*record.exit_code) : nlohmann::json()}};
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  // A started game's lock holder is this very program.
  if (game::run_game_lock_owner(arguments)) return 0;
  std::signal(SIGPIPE, SIG_IGN);
  // A test that ends the host by a signal (its runner's end, a timeout) rather than by closing its
  // input ends it as cleanly: the signals wait blocked for the thread started below, never for a
  // server thread, and one that comes early still ends it.
  const sigset_t stop_signals = test::block_stop_signals();

  const std::string home = option(argc, argv, "home");
  const std::string fake_java_path = option(argc, argv, "fake-java");
  const std::string config_path = option(argc, argv, "config");
  static entry::TestSetup test_setup;
  if (home.empty() || fake_java_path.empty() == config_path.empty() ||
      (!config_path.empty() && !entry::load_test_setup(config_path, test_setup))) {
    std::fprintf(stderr, "qm-e2e-host: give --home=DIR and --fake-java=PATH or --config=PATH\n");
    finish(2);
  }

  platform::MapEnvironment env;
  env.set("HOME", home);
  env.set("XDG_DATA_HOME", (fs::path(home) / "data").string());
  env.set("LANG", "C.UTF-8");
  Result<std::string> root = settings::data_root(env);
  if (!root) {
    std::fprintf(stderr, "qm-e2e-host: %s\n", root.error().c_str());
    finish(2);
  }
  static e2e::ScriptedBackend* backend = nullptr;
  if (!fake_java_path.empty()) {
    // The fake game's control folder: it waits for "done" before it ends.
    fs::create_directories(fs::path(*root) / "fake-java" / "out");
    test::write_test_file(fs::path(*root) / "fake-java" / "script", "wait done\n");
    backend =
        new e2e::ScriptedBackend(test::read_test_file(fake_java_path), QM_TELEGRAM_SHORT_HOST);
    temporary_folder = backend->ca_file().parent_path();
  }
  data_root_folder = *root;
  std::thread([stop_signals] {
    int received = 0;
    sigwait(&stop_signals, &received);
    stop();
  }).detach();
  static test::MemoryCredentialStore credentials;
  static test::FakeSystemInfo system(std::uint64_t{16} << 30);
  static ThreadPool pool;
  static e2e::UiThread ui;
  static e2e::EventHub events;

  app::Services services;
  static Config chosen = backend ? backend->config() : test_setup.config;
  if (const std::string seconds = option(argc, argv, "long-session"); !seconds.empty()) {
    chosen.long_session = std::chrono::seconds(std::stoi(seconds));
  }
  services.config = &chosen;
  services.argv = arguments;
  services.env = &env;
  services.system = &system;
  services.credentials = &credentials;
  services.data_root = [root = fs::path(*root)]() -> Result<fs::path> { return root; };
  services.spawn_async = [](std::function<void()> task) { pool.post(std::move(task)); };
  static app::App app{std::move(services), app::AppState{}, nullptr};
  game_runtime = app.state.game.get();
  // The upload worker as the launcher's start-up runs it, only with a short period, so a test
  // sees a launch's events reach the backend within moments.
  const Config& config = *app.services.config;
  telemetry::start_telemetry_worker(
      {&config, &env, &credentials, {app.services.data_root, &system_clock(), config.version}},
      std::chrono::milliseconds(200));
  // The tray needs an icon; nothing draws it here.
  static app::Launcher launcher(app, {0x89, 'P', 'N', 'G'});

  std::shared_ptr<e2e::HeadlessShell> shell;
  static shell::BridgeRouter router(shell::make_bridge_key(), launcher,
                                    [&shell] { return shell->window("main"); },
                                    {std::string(app::messages::kGameJobEvent)});
  shell = std::make_shared<e2e::HeadlessShell>(
      ui, [](std::string_view event) { return router.has_listener(event); },
      [](std::string_view event, const std::string& payload) { events.publish(event, payload); });
  shell->set_delegate(&launcher);
  Result<void> setup = fail("not run");
  ui.run([&] { setup = launcher.setup(shell); });
  if (!setup) {
    std::fprintf(stderr, "qm-e2e-host: setup failed: %s\n", setup.error().c_str());
    finish(1);
  }

  static shell::AssetServer assets(assets::page(), std::string(shell::kShippedPolicy));
  static e2e::ReplyGate gate;
  static e2e::PageServer page(assets, router, ui, events, gate);
  if (Result<void> serving = page.start(); !serving) {
    std::fprintf(stderr, "qm-e2e-host: %s\n", serving.error().c_str());
    finish(1);
  }

  httplib::Server control;
  auto done = [](const httplib::Request&, httplib::Response& response) {
    response.set_content("{}", "application/json");
  };
  const fs::path finish_flag = fs::path(*root) / "fake-java" / "done";
  InstalledManifest installed_manifest(fs::path(*root) / "launch.json");
  if (backend) {
    control.Post("/approve", [&](const httplib::Request& q, httplib::Response& r) {
      backend->approve();
      done(q, r);
    });
    control.Post("/confirm-registration", [&](const httplib::Request& q, httplib::Response& r) {
      backend->confirm_registration();
      done(q, r);
    });
    control.Post("/expire-registration", [&](const httplib::Request& q, httplib::Response& r) {
      backend->expire_registration();
      done(q, r);
    });
    control.Post("/release-downloads", [&](const httplib::Request& q, httplib::Response& r) {
      backend->release_downloads();
      done(q, r);
    });
    control.Post("/offer-update", [&](const httplib::Request& q, httplib::Response& r) {
      backend->offer_update();
      done(q, r);
    });
    control.Post("/unlink", [&](const httplib::Request& q, httplib::Response& r) {
      backend->unlink();
      done(q, r);
    });
    control.Post("/untitled-post", [&](const httplib::Request& q, httplib::Response& r) {
      backend->add_untitled_post();
      done(q, r);
    });
    control.Post("/news-down", [&](const httplib::Request& q, httplib::Response& r) {
      backend->set_news_down(true);
      done(q, r);
    });
    control.Post("/news-up", [&](const httplib::Request& q, httplib::Response& r) {
      backend->set_news_down(false);
      done(q, r);
    });
    control.Post("/profile-down", [&](const httplib::Request& q, httplib::Response& r) {
      backend->set_profile_down(true);
      done(q, r);
    });
    control.Post("/profile-up", [&](const httplib::Request& q, httplib::Response& r) {
      backend->set_profile_down(false);
      done(q, r);
    });
    control.Post("/nickname", [&](const httplib::Request& q, httplib::Response& r) {
      backend->set_nickname(q.get_param_value("value"));
      done(q, r);
    });
    control.Post("/long-texts", [&](const httplib::Request& q, httplib::Response& r) {
      backend->set_long_texts(true);
      installed_manifest.hold_long_version();
      done(q, r);
    });
    control.Post("/usual-texts", [&](const httplib::Request& q, httplib::Response& r) {
      backend->set_long_texts(false);
      installed_manifest.restore();
      done(q, r);
    });
    control.Post("/release-update-download", [&](const httplib::Request& q, httplib::Response& r) {
      backend->release_update_download();
      done(q, r);
    });
    control.Post("/finish-game", [&](const httplib::Request& q, httplib::Response& r) {
      // The flag ends the running game; once the core has seen it end, the flag goes again, so
      // the next game runs until its own finish rather than ending at once.
      test::write_test_file(finish_flag, "");
      const bool ended = test::wait_until(
          [&] { return app.state.game->current_status->get().state != game::GameState::kRunning; },
          test::kPatience);
      std::error_code ignored;
      fs::remove(finish_flag, ignored);
      done(q, r);
      if (!ended) r.status = 500;
    });
  }
  control.Post("/hold", [&](const httplib::Request& q, httplib::Response& r) {
    gate.hold(q.get_param_value("command"));
    done(q, r);
  });
  control.Post("/release", [&](const httplib::Request& q, httplib::Response& r) {
    gate.release(q.get_param_value("command"));
    done(q, r);
  });
  control.Post("/core-sign-out", [&](const httplib::Request& q, httplib::Response& r) {
    game::game_logout(*app.state.game);
    done(q, r);
  });
  control.Get("/state", [&](const httplib::Request&, httplib::Response& r) {
    r.set_content(state_json(backend, *shell).dump(), "application/json");
  });
  int control_port = control.bind_to_any_port("127.0.0.1");
  if (control_port <= 0) {
    std::fprintf(stderr, "qm-e2e-host: the control server cannot listen on 127.0.0.1\n");
    finish(1);
  }
  // A test may close the input as soon as it has read the line below: the server runs by then.
  std::thread control_thread;
  if (!e2e::run_server(control, control_thread)) {
    std::fprintf(stderr, "qm-e2e-host: the control server did not run\n");
    finish(1);
  }

  std::cout << nlohmann::json({{"page", page.origin()},
                               {"control", "http://127.0.0.1:" + std::to_string(control_port)}})
                   .dump()
            << std::endl;

  // Until the test closes our input.
  std::string ignored;
  while (std::getline(std::cin, ignored)) {
  }
  control.stop();
  control_thread.join();
  page.stop();
  stop();
}
