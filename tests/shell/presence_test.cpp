/*
 * Drives a launcher process against fake Discord IPC sockets and a fake HTTP backend, and checks
 * the activity frames the launcher writes. In the first test, kPresenceScript polls the server
 * status, reports a game state for each change and finally switches presence off, while the test
 * changes the status reply step by step and waits for the matching frames. The second test puts a
 * stale socket and a silent, then closing, Discord in the launcher's way and checks that it keeps
 * retrying without exiting.
 */
#include <gtest/gtest.h>

#include "tests/support/fake_backend.h"
#include "tests/support/fake_discord.h"
#include "tests/support/http_test_server.h"
#include "tests/support/launcher_process.h"

namespace qm::test {
namespace {

using test::FakeDiscord;

// The page polls the server status; the player counts it brings move the launcher into
// "STARTING", the status going offline moves it into "RUNNING", and then presence is switched off.
constexpr char kPresenceScript[] = R"JS((async function () {
  const test = (m) => window.webkit.messageHandlers.qmtest.postMessage(String(m));
  const host = window.__QM_HOST__;
  let step = "idle";
  while (step !== "done") {
    const status = await host.invoke("server_status");
    if (step === "idle" && status.state === "online") {
      test("state STARTING");
      step = "starting";
    } else if (step === "starting" && status.state === "offline") {
      test("state RUNNING");
      step = "running";
    } else if (step === "running" && status.state === "unknown") {
      test("saved " + JSON.stringify(await host.invoke("save_discord_presence", {enabled: false})));
      test("enabled " + JSON.stringify(await host.invoke("discord_presence_enabled")));
      step = "done";
    }
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
})();
)JS";

// Builds a predicate for wait_for_frame that accepts only opcode 1 frames whose payload has
// "args", where args.activity is an object with exactly these details and state strings.
std::function<bool(const FakeDiscord::Frame&)> shows(const std::string& details,
                                                     const std::string& state) {
  return [=](const FakeDiscord::Frame& frame) {
    if (frame.opcode != 1 || !frame.payload.contains("args")) return false;
    const auto& activity = frame.payload["args"]["activity"];
    return activity.is_object() && activity["details"] == details && activity["state"] == state;
  };
}

// Matches the opcode 1 frame whose activity is null, which is how the shown presence is cleared.
bool clears(const FakeDiscord::Frame& frame) {
  return frame.opcode == 1 && frame.payload.contains("args") &&
         frame.payload["args"]["activity"].is_null();
}

// Makes every GET of the server-status path return reply; the test calls this again at each step
// to change what the page's next poll sees.
void answer(test::HttpTestServer& backend, test::Reply reply) {
  backend.route("GET", test::fake_backend::kServerStatusPath,
                [reply](const test::RecordedRequest&) { return reply; });
}

TEST(Presence, FollowsTheLauncherInDiscord) {
  LauncherHome home("presence");
  FakeDiscord discord((home.root / "run" / "discord-ipc-0").string());
  test::HttpTestServer backend;
  test::ClosedPort no_game_server;
  // An error reply at start keeps the page in its idle step, which moves on only when the status
  // is online.
  answer(backend, test::json_reply(500, ""));
  home.configure(kPresenceScript,
                 "\"backend_base\":\"" + backend.base_url() +
                     "\",\"game_tls_port\":" + std::to_string(no_game_server.port()));
  LauncherProcess launcher = start_launcher(home, {home.config_argument()});

  // At start: in the launcher, no player counts.
  auto first = discord.wait_for_frame(shows("В лаунчере", "QUELMARIN · Альфа-тестирование"));
  ASSERT_TRUE(first) << launcher.stderr_text();
  EXPECT_EQ(discord.frames().front().payload["client_id"], "1");

  // Online with 12 of 100 players: the page reports STARTING and the activity must show "12 /
  // 100".
  answer(backend, test::fake_backend::server_status("ONLINE", 12, 100));
  ASSERT_TRUE(home.wait_for("state STARTING"));
  ASSERT_TRUE(discord.wait_for_frame(shows("Запускает Minecraft", "Онлайн сервера: 12 / 100")));

  answer(backend, test::fake_backend::server_status("OFFLINE"));
  ASSERT_TRUE(home.wait_for("state RUNNING"));
  ASSERT_TRUE(discord.wait_for_frame(shows("Игра запущена", "QUELMARIN · Альфа-тестирование")));

  // Frames recorded up to now are skipped by the later wait, so only a clearing frame sent after
  // presence is switched off can pass.
  const std::size_t before_off = discord.frames().size();
  answer(backend, test::fake_backend::server_status("UNKNOWN"));
  // The save command answers null; after that the setting reads false, the activity is cleared and
  // the socket is closed, while the launcher keeps running.
  ASSERT_TRUE(home.wait_for("saved null"));
  EXPECT_TRUE(home.wait_for("enabled false"));
  EXPECT_TRUE(discord.wait_for_frame(clears, before_off));
  EXPECT_TRUE(discord.wait_for_disconnect());
  EXPECT_FALSE(launcher.wait(std::chrono::milliseconds(0)));
  launcher.kill();
}

TEST(Presence, LeavesTheLauncherRunningAndRetryingWhileDiscordMisbehaves) {
  LauncherHome home("presence-faults");
  // A socket file left by a Discord that died, then one that takes the connection and never
  // answers.
  test::make_stale_socket((home.root / "run" / "discord-ipc-0").string());
  FakeDiscord discord((home.root / "run" / "discord-ipc-1").string());
  discord.set_handshake(FakeDiscord::Handshake::kSilent);
  home.configure("");
  LauncherProcess launcher = start_launcher(home, {home.config_argument()});
  // Accepts opcode 0 frames on a connection numbered at least connection, so a match shows the
  // launcher opened a new connection after the earlier ones.
  auto handshake_on = [](std::size_t connection) {
    return [connection](const FakeDiscord::Frame& frame) {
      return frame.opcode == 0 && frame.connection >= connection;
    };
  };
  // A handshake on connection 2 or later means the silent connection was given up and retried
  // rather than waited on forever.
  ASSERT_TRUE(discord.wait_for_frame(handshake_on(2))) << launcher.stderr_text();

  // Now Discord answers, but closes the socket on every activity: the launcher connects again.
  discord.set_activity(FakeDiscord::Activity::kClose);
  discord.set_handshake(FakeDiscord::Handshake::kReady);
  auto activity = shows("В лаунчере", "QUELMARIN · Альфа-тестирование");
  auto first = discord.wait_for_frame(activity);
  ASSERT_TRUE(first);
  // A handshake on a later connection than the activity frame shows that the closed socket led to
  // a fresh connection.
  ASSERT_TRUE(discord.wait_for_frame(handshake_on(first->connection + 1)));

  // And once Discord behaves, the activity stays.
  discord.set_activity(FakeDiscord::Activity::kAccept);
  // Only frames after this count, so the activity must be sent again after the switch to kAccept.
  const std::size_t seen = discord.frames().size();
  auto kept = discord.wait_for_frame(activity, seen);
  ASSERT_TRUE(kept);
  EXPECT_FALSE(launcher.wait(std::chrono::milliseconds(0)));
  launcher.kill();
}

}  // namespace
}  // namespace qm::test
