#include <gtest/gtest.h>

#include "fake_desktop.h"
#include "launcher_process.h"

namespace qm::shell_test {
namespace {

TEST(PageProfile, LocalStorageSurvivesARestart) {
  LauncherHome home("profile");
  home.configure(R"JS((function () {
    const test = (m) => window.webkit.messageHandlers.qmtest.postMessage(String(m));
    test("stored " + localStorage.getItem("qm-test-key"));
    localStorage.setItem("qm-test-key", "kept");
    setTimeout(() => window.__QM_HOST__.window.close(), 200);
  })();)JS");
  for (int run = 0; run < 2; ++run) {
    LauncherProcess launcher = start_launcher(home, {home.config_argument()});
    std::optional<platform::ExitStatus> status = launcher.wait();
    if (!status) launcher.kill();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
  }
  EXPECT_EQ(home.report(), (std::vector<std::string>{"stored null", "stored kept"}));
  EXPECT_TRUE(
      std::filesystem::exists(home.root / "data" / "ru.quelmarin.launcher.test" / "webview"));
}

// Without a tray host nothing could bring a hidden window back, so "hide" minimises: the window
// stays mapped on a display without a window manager, where a real hide would unmap it.
TEST(TrayHost, WithoutOneHideKeepsTheWindowReachable) {
  constexpr char kScript[] = R"JS((async function () {
    const test = (m) => window.webkit.messageHandlers.qmtest.postMessage(String(m));
    await new Promise((resolve) => setTimeout(resolve, 300));
    await window.__QM_HOST__.window.hide();
    setTimeout(() => test("after hide " + document.visibilityState), 500);
  })();)JS";
  for (bool with_host : {false, true}) {
    FakeDesktop desktop(/*with_watcher=*/with_host, /*with_notifications=*/false);
    LauncherHome home(with_host ? "hide-host" : "hide-nohost");
    home.configure(kScript);
    LauncherProcess launcher = start_launcher(home, {home.config_argument()});
    std::optional<std::string> line = home.wait_for("after hide ");
    launcher.kill();
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, with_host ? "after hide hidden" : "after hide visible");
  }
}

}  // namespace
}  // namespace qm::shell_test

namespace qm::shell_test {
namespace {

TEST(InstanceGuard, ALauncherThatDiedLeavesNoStaleGuard) {
  LauncherHome home("stale");
  home.configure(R"JS(window.webkit.messageHandlers.qmtest.postMessage("ready");)JS");
  LauncherProcess first = start_launcher(home, {home.config_argument()});
  ASSERT_TRUE(home.wait_for("ready"));
  first.kill();  // SIGKILL: the socket file stays behind, the flock goes with the process
  std::filesystem::remove(home.root / "report.txt");
  LauncherProcess second = start_launcher(home, {home.config_argument()});
  EXPECT_TRUE(home.wait_for("ready"));
  second.kill();
}

}  // namespace
}  // namespace qm::shell_test

namespace qm::shell_test {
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
}  // namespace qm::shell_test
