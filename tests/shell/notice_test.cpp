#include <gtest/gtest.h>

#include "tests/support/fake_desktop.h"
#include "tests/support/launcher_process.h"
#include "tests/support/wait.h"

namespace qm::test {
namespace {

constexpr char kNoticeScript[] = R"JS((function () {
  const test = (m) => window.webkit.messageHandlers.qmtest.postMessage(String(m));
  test("state STARTING");
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState !== "hidden") return;
    test("hidden");
    test("notice FAILED");
    // Half a second later, well inside the first notice's lifetime. Timers of a hidden page are
    // throttled (on a busy machine for many seconds), so the wait runs on message events instead.
    const start = performance.now();
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      if (performance.now() - start >= 500) return test("notice RUNNING");
      channel.port2.postMessage(0);
    };
    channel.port2.postMessage(0);
  });
  setTimeout(() => window.__QM_HOST__.window.close(), 300);
})();
)JS";

TEST(Notices, GoToTheNotificationServerAndCloseAfterTheirLifetime) {
  FakeDesktop desktop(/*with_watcher=*/true, /*with_notifications=*/true);
  LauncherHome home("notice");
  home.configure(kNoticeScript, "\"notice_lifetime_ms\":3000");
  LauncherProcess launcher = start_launcher(home, {home.config_argument()});
  ASSERT_TRUE(home.wait_for("hidden"));
  std::vector<FakeDesktop::Notification> shown;
  std::vector<std::uint32_t> closed;
  wait_until(
      [&] {
        shown = desktop.notifications();
        closed = desktop.closed();
        return shown.size() >= 2 && !closed.empty();
      },
      // A hidden page's tasks wait behind every other process on a loaded machine.
      60s, 50ms);
  launcher.kill();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].summary, "QUELMARIN");
  EXPECT_EQ(shown[0].body, "Не удалось подготовить игру. Откройте Launcher.");
  EXPECT_EQ(shown[0].icon, "dialog-error");
  EXPECT_EQ(shown[0].expire_timeout, 3000);
  // The second notice replaces the first, and only it is closed, after its own lifetime.
  EXPECT_EQ(shown[1].body, "Minecraft запущен.");
  EXPECT_EQ(shown[1].icon, "dialog-information");
  EXPECT_EQ(shown[1].replaces_id, shown[0].id);
  EXPECT_EQ(closed, std::vector<std::uint32_t>{shown[1].id});
}

}  // namespace
}  // namespace qm::test
