#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/fake_desktop.h"
#include "tests/support/launcher_process.h"

namespace qm::test {
namespace {

TEST(PageProfile, LocalStorageSurvivesARestart) {
  LauncherHome home("profile");
  home.configure(R"JS((function () {
    const test = (m) => window.webkit.messageHandlers.qmtest.postMessage(String(m));
    test("stored " + localStorage.getItem("qm-test-key"));
    localStorage.setItem("qm-test-key", "kept");
    window.__QM_HOST__.window.close();
  })();)JS");
  for (int run = 0; run < 2; ++run) {
    LauncherProcess launcher = start_launcher(home, {home.config_argument()});
    std::optional<platform::ExitStatus> status = launcher.wait();
    if (!status) launcher.kill();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
    // The storage is written by the web processes, which outlive the launcher: the next run
    // starts once they have ended too.
    ASSERT_TRUE(home.wait_for_processes_to_end());
  }
  EXPECT_EQ(home.report(), (std::vector<std::string>{"stored null", "stored kept"}));
  EXPECT_TRUE(
      std::filesystem::exists(home.root / "data" / "ru.quelmarin.launcher.test" / "webview"));
}

// Without a tray host nothing could bring a hidden window back, so "hide" minimises: the window
// stays mapped on a display without a window manager, where a real hide would unmap it.
TEST(TrayHost, WithoutOneHideKeepsTheWindowReachable) {
  // The page asks to hide every 200 ms until it is hidden, since the tray's registration may still
  // be on its way, and reports every change of its visibility whenever it comes. Fifteen asks
  // with the window still shown say that it only minimises.
  constexpr char kScript[] = R"JS((function () {
    const test = (m) => window.webkit.messageHandlers.qmtest.postMessage(String(m));
    document.addEventListener("visibilitychange", () => test("now " + document.visibilityState));
    let asks = 0;
    const timer = setInterval(() => {
      if (document.visibilityState === "hidden") return clearInterval(timer);
      if (++asks === 15) test("still visible");
      window.__QM_HOST__.window.hide();
    }, 200);
  })();)JS";
  struct Case {
    const char* name;
    bool with_watcher;
    FakeDesktop::Tray tray;
    bool hides;
  };
  // Only a watcher that took the item, with a host registered, shows the icon that could bring
  // the window back.
  const Case cases[] = {
      {"hide-nowatcher", false, FakeDesktop::Tray::kHost, false},
      {"hide-host", true, FakeDesktop::Tray::kHost, true},
      {"hide-nohost", true, FakeDesktop::Tray::kNoHost, false},
      {"hide-refused", true, FakeDesktop::Tray::kRefusesItems, false},
  };
  for (const Case& c : cases) {
    FakeDesktop desktop(c.with_watcher, /*with_notifications=*/false, c.tray);
    LauncherHome home(c.name);
    home.configure(kScript);
    LauncherProcess launcher = start_launcher(home, {home.config_argument()});
    const bool settled = home.wait_for(c.hides ? "now hidden" : "still visible").has_value();
    const std::vector<std::string> report = home.report();
    launcher.kill();
    EXPECT_TRUE(settled) << c.name << " " << testing::PrintToString(report);
    const bool hidden = std::find(report.begin(), report.end(), "now hidden") != report.end();
    EXPECT_EQ(hidden, c.hides) << c.name << " " << testing::PrintToString(report);
  }
}

// The tray follows the watcher: a host that appears later lets "hide" hide, and when it goes away
// again the hidden window comes back (minimised) rather than staying out of reach.
TEST(TrayHost, FollowsTheHostComingAndGoing) {
  // The page asks to hide every 200 ms until it is hidden; without a host that only minimises.
  constexpr char kScript[] = R"JS((function () {
    const test = (m) => window.webkit.messageHandlers.qmtest.postMessage(String(m));
    let hidden = false;
    document.addEventListener("visibilitychange", () => {
      test("now " + document.visibilityState);
      if (document.visibilityState === "hidden") hidden = true;
    });
    test("ready");
    const timer = setInterval(() => {
      if (hidden) clearInterval(timer);
      else window.__QM_HOST__.window.hide();
    }, 200);
  })();)JS";
  FakeDesktop desktop(/*with_watcher=*/true, /*with_notifications=*/false,
                      FakeDesktop::Tray::kNoHost);
  LauncherHome home("hide-follow");
  home.configure(kScript);
  LauncherProcess launcher = start_launcher(home, {home.config_argument()});
  ASSERT_TRUE(home.wait_for("ready"));
  ASSERT_TRUE(desktop.wait_until([&] { return !desktop.registered_items_locked().empty(); }));
  desktop.set_host_registered(true);
  const bool hid = home.wait_for("now hidden").has_value();
  desktop.set_host_registered(false);
  const bool came_back = hid && home.wait_for("now visible").has_value();
  launcher.kill();
  EXPECT_TRUE(hid) << testing::PrintToString(home.report());
  EXPECT_TRUE(came_back) << testing::PrintToString(home.report());
}

}  // namespace
}  // namespace qm::test

namespace qm::test {
namespace {

TEST(InstanceGuard, ALauncherThatDiedLeavesNoStaleGuard) {
  LauncherHome home("stale");
  home.configure(R"JS(window.webkit.messageHandlers.qmtest.postMessage("ready");)JS");
  LauncherProcess first = start_launcher(home, {home.config_argument()});
  ASSERT_TRUE(home.wait_for("ready"));
  first.kill();  // SIGKILL: the socket file stays behind, the flock goes with the process
  // Its web processes end once they find it gone; until then they still use its folders.
  ASSERT_TRUE(home.wait_for_processes_to_end());
  std::filesystem::remove(home.root / "report.txt");
  LauncherProcess second = start_launcher(home, {home.config_argument()});
  EXPECT_TRUE(home.wait_for("ready"));
  second.kill();
}

}  // namespace
}  // namespace qm::test

namespace qm::test {
namespace {

TEST(Setup, WithoutAWindowIconTheTrayFailsAndStartUpEndsWithTheSetupError) {
  LauncherHome home("no-icon");
  home.configure(R"JS(window.webkit.messageHandlers.qmtest.postMessage("page");)JS",
                 "\"icon\":false");
  LauncherProcess launcher = start_launcher(home, {home.config_argument()});
  std::optional<platform::ExitStatus> status = launcher.wait();
  if (!status) launcher.kill();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 101);
  EXPECT_EQ(launcher.stderr_text().find("Failed to setup app: error encountered during setup hook: "
                                        "Missing Launcher tray icon\n") != std::string::npos,
            true)
      << launcher.stderr_text();
}

}  // namespace
}  // namespace qm::test
