#include <gtest/gtest.h>

#include "tests/support/fake_backend.h"
#include "tests/support/fake_desktop.h"
#include "tests/support/http_test_server.h"
#include "tests/support/launcher_process.h"
#include "tests/support/wait.h"

namespace qm::test {
namespace {

// Once hidden, the page asks for a failure's notice, then asks for a running game's notice as
// soon as the server status says "online", which the test has the backend say once the launcher
// holds the first notice's id. A hidden page's timers are throttled (on a busy machine for many
// seconds), so the page waits on the status command's replies instead. The first notice lives
// for the configuration's lifetime, the second for kSecondLifetime.
constexpr std::chrono::milliseconds kSecondLifetime = 1500ms;

std::string notice_script() {
  return R"JS((function () {
  const test = (m) => window.webkit.messageHandlers.qmtest.postMessage(String(m));
  const host = window.__QM_HOST__;
  test("state STARTING");
  document.addEventListener("visibilitychange", async () => {
    if (document.visibilityState !== "hidden") return;
    test("hidden");
    test("notice FAILED");
    while ((await host.invoke("server_status")).state !== "online") {
    }
    test("notice RUNNING )JS" +
         std::to_string(kSecondLifetime.count()) + R"JS(");
  });
  setTimeout(() => host.window.close(), 300);
})();
)JS";
}

TEST(Notices, GoToTheNotificationServerAndCloseAfterTheirLifetime) {
  FakeDesktop desktop(/*with_watcher=*/true, /*with_notifications=*/true);
  LauncherHome home("notice");
  HttpTestServer backend;
  ClosedPort no_game_server;
  const auto answer_status = [&backend](Reply reply) {
    backend.route("GET", fake_backend::kServerStatusPath,
                  [reply](const RecordedRequest&) { return reply; });
  };
  answer_status(json_reply(500, ""));
  // The second notice follows the first as soon as the hidden page gets to it, which on a loaded
  // machine can take as long as the test's patience: only a lifetime that outlasts that leaves
  // the first notice open until the second replaces it. The second one's short lifetime is what
  // the test checks.
  constexpr std::chrono::milliseconds kFirstLifetime = kPatience;
  home.configure(notice_script(),
                 "\"notice_lifetime_ms\":" + std::to_string(kFirstLifetime.count()) +
                     ",\"backend_base\":\"" + backend.base_url() +
                     "\",\"game_tls_port\":" + std::to_string(no_game_server.port()));
  LauncherProcess launcher = start_launcher(home, {home.config_argument()});
  ASSERT_TRUE(home.wait_for("hidden"));

  // The first notice shown; a call to the tray item, sent after the notification server's reply,
  // returns once the launcher has taken the notice's id from that reply.
  ASSERT_TRUE(wait_until([&] { return !desktop.notifications().empty(); }, kPatience, 20ms));
  const std::vector<std::string> items = desktop.registered_items();
  ASSERT_EQ(items.size(), 1u);
  GVariant* id =
      desktop.get_property(items[0], "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Id");
  ASSERT_NE(id, nullptr);
  g_variant_unref(id);
  answer_status(fake_backend::server_status("ONLINE", 12, 100));

  // A hidden page's tasks wait behind every other process on a loaded machine.
  wait_until([&] { return desktop.notifications().size() >= 2; }, kPatience, 50ms);
  wait_until([&] { return !desktop.closed().empty(); }, kPatience, 50ms);
  const std::vector<FakeDesktop::Notification> shown = desktop.notifications();
  const std::vector<FakeDesktop::Closing> closed = desktop.closed();
  launcher.kill();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].summary, "QUELMARIN");
  EXPECT_EQ(shown[0].body, "Не удалось подготовить игру. Откройте Launcher.");
  EXPECT_EQ(shown[0].icon, "dialog-error");
  EXPECT_EQ(shown[0].expire_timeout, kFirstLifetime.count());
  // The second notice replaces the first, and only it is closed, no sooner than its own lifetime
  // after the notification server got it.
  EXPECT_EQ(shown[1].body, "Minecraft запущен.");
  EXPECT_EQ(shown[1].icon, "dialog-information");
  EXPECT_EQ(shown[1].replaces_id, shown[0].id);
  EXPECT_EQ(shown[1].expire_timeout, kSecondLifetime.count());
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].id, shown[1].id);
  EXPECT_GE(closed[0].received - shown[1].received, kSecondLifetime);
}

}  // namespace
}  // namespace qm::test
