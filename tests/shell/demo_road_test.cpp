// The road of scripts/run in the real launcher window: the demo backend and the configuration it
// writes, the launcher started through the demo's own keyring wrapper, the demo game in a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "platform/environment.h"
#include "tests/support/launcher_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

// Signs in with the demo account through the dialog, presses «Играть» and reports the game's
// states as the core gives them ("state RUNNING", then "state STOPPED").
constexpr char kScript[] = R"JS((async function () {
  const report = (m) => window.webkit.messageHandlers.qmtest.postMessage(String(m));
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  async function find(get, what) {
    for (let i = 0; i < 2400; i++) {
      const found = get();
      if (found) return found;
      await sleep(50);
    }
    report("timeout " + what);
    throw new Error(what);
  }
  const bar = () => document.querySelector("footer.launchbar");
  const button = (root, name) =>
    root && [...root.querySelectorAll("button")].find((b) => b.textContent.trim() === name);
  function fill(input, value) {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  }
  (await find(() => button(bar(), "Войти"), "the sign-in button")).click();
  const dialog = await find(() => document.querySelector('[role="dialog"]'), "the dialog");
  fill(await find(() => dialog.querySelector('input[placeholder="Имя пользователя"]'), "the login"), LOGIN);
  fill(dialog.querySelector('input[type="password"]'), PASSWORD);
  (await find(() => button(dialog, "Войти в аккаунт"), "the submit button")).click();
  (await find(() => button(bar(), "Играть"), "Play")).click();
  report("play");
  let last = "";
  let ran = false;
  for (let i = 0; i < 2400 && !(ran && last === "STOPPED"); i++) {
    const status = await window.__QM_HOST__.invoke("game_status");
    const state = status.state;
    if (state !== last && state === "RUNNING") {
      report("downloaded " + (await window.__QM_HOST__.invoke("update_status")).downloadedBytes);
    }
    if (state !== last) report("state " + state + (state === "FAILED" ? " " + status.message : ""));
    if (state === "FAILED") break;
    last = state;
    ran = ran || state === "RUNNING";
    await sleep(100);
  }
  // Closing the window ends the launcher, and with it the demo's private bus and keyring.
  window.__QM_HOST__.window.close();
})();
)JS";

struct DemoRun {
  std::vector<std::string> report;
  bool running = false;
  bool stopped = false;
  bool ended = false;
  std::string backend_text;
  std::string launcher_text;
};

// One scripts/run: a demo backend with a key pair of its own, the configuration it writes, the
// launcher through the demo keyring wrapper; the page's script plays until the game has ended.
DemoRun run_demo(const LauncherHome& home, int serial) {
  DemoRun run;
  const fs::path demo = home.root / "demo";
  const fs::path backend_out = home.root / ("demo-backend-" + std::to_string(serial) + ".txt");
  LauncherProcess backend_process =
      start_process({QM_DEMO_BACKEND, "--home=" + demo.string()},
                    platform::process_environment().entries(), backend_out, backend_out);
  if (backend_process.pid < 0) return run;

  std::smatch account;
  wait_until(
      [&] { return read_test_file(backend_out).find("demo backend: ready") != std::string::npos; },
      30s, 50ms);
  run.backend_text = read_test_file(backend_out);
  if (!std::regex_search(run.backend_text, account,
                         std::regex("demo account: login (\\S+)  password (\\S+)"))) {
    backend_process.kill();
    return run;
  }

  // The demo's configuration, plus the page and the test's script and report.
  nlohmann::json config = nlohmann::json::parse(read_test_file(demo / "launcher-config.json"));
  std::string script = kScript;
  script = std::regex_replace(script, std::regex("LOGIN"), nlohmann::json(account[1]).dump());
  script = std::regex_replace(script, std::regex("PASSWORD"), nlohmann::json(account[2]).dump());
  std::ofstream(home.root / "script.js") << script;
  config["page"] = "app";
  config["test_script"] = (home.root / "script.js").string();
  config["test_report"] = (home.root / "report.txt").string();
  const fs::path config_file = home.root / "config.json";
  std::ofstream(config_file) << config.dump();
  fs::remove(home.root / "report.txt");

  const std::string wrapper =
      std::string(std::getenv("QM_SOURCE_DIR")) + "/scripts/with-demo-keyring";
  std::vector<std::string> env = home.environment();
  env.push_back("QM_TEST_CONFIG=" + config_file.string());
  env.push_back("QM_DEMO_GAME_SECONDS=3");
  // The wrapper's bus and keyring daemon write here, never to the test's own output.
  const fs::path launcher_out_path = home.root / ("launcher-" + std::to_string(serial) + ".txt");
  LauncherProcess launcher =
      start_process({wrapper, QM_TEST_LAUNCHER}, env, launcher_out_path, launcher_out_path);
  if (launcher.pid >= 0) {
    run.running = home.wait_for("state RUNNING", 90s).has_value();
    run.stopped = run.running && home.wait_for("state STOPPED", 30s).has_value();
    run.ended = launcher.wait(30s).has_value();
    if (!run.ended) launcher.kill();
  }
  backend_process.kill();
  run.report = home.report();
  run.backend_text = read_test_file(backend_out);
  run.launcher_text = read_test_file(launcher_out_path);
  return run;
}

TEST(DemoRoad, TheLauncherWindowRunsTheDemoGameAndASecondRunDownloadsNothing) {
  LauncherHome home("demo-road");
  for (int serial = 1; serial <= 2; ++serial) {
    SCOPED_TRACE("run " + std::to_string(serial));
    DemoRun run = run_demo(home, serial);
    for (const std::string& line : run.report) std::cout << line << "\n";
    ASSERT_TRUE(run.running) << run.backend_text;
    EXPECT_TRUE(run.stopped);
    EXPECT_TRUE(run.ended) << run.launcher_text;
    // The first run downloads the release; the second, against a backend with a new key, finds
    // every file already in place.
    const bool nothing =
        std::find(run.report.begin(), run.report.end(), "downloaded 0") != run.report.end();
    EXPECT_EQ(nothing, serial == 2);
  }

  // The game logged in through the launcher and showed its window on the display.
  std::string game_log;
  for (const auto& entry : fs::directory_iterator(home.root / "data" / "Quelmarin" / "logs")) {
    if (entry.path().filename().string().starts_with("game-"))
      game_log += read_test_file(entry.path());
  }
  EXPECT_NE(game_log.find("Login ticket received"), std::string::npos) << game_log;
  EXPECT_NE(game_log.find("Window shown: QUELMARIN — демонстрационная игра"), std::string::npos)
      << game_log;
}

}  // namespace
}  // namespace qm::test
