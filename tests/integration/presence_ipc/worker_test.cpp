/*
 * Integration tests for the presence worker. presence_pass runs one step against a PresenceContext
 * whose callbacks the fixture controls: a preference file under a temporary data root, game state,
 * player counts, window liveness and a manual clock. It returns the pause before the next pass,
 * 0ms to run again at once, or std::nullopt once the window is gone. PresenceState carries the
 * optional client between passes, so each test builds it once with initial_presence_state and
 * reuses it. presence_worker runs passes on its own thread and waits on a Parker whose unpark ends
 * the pause early; tests judge the worker by the frames FakeDiscord received.
 */
#include "presence_ipc/worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "presence_ipc/preference.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_discord.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace qm::presence_ipc {
namespace {

using namespace std::chrono_literals;
using test::FakeDiscord;

const std::string kButton = "https://api.test/launcher/latest/QUELMARIN-Launcher-x64-setup.exe";

// Matches set and clear commands alike: opcode 1 with an object payload that has args.
bool is_activity(const FakeDiscord::Frame& frame) {
  return frame.opcode == 1 && frame.payload.is_object() && frame.payload.contains("args");
}
bool is_clear(const FakeDiscord::Frame& frame) {
  return is_activity(frame) && frame.payload["args"]["activity"].is_null();
}
// Builds a predicate for wait_for_frame that matches only a shown activity, never a clear, with
// exactly these details and state lines.
std::function<bool(const FakeDiscord::Frame&)> shows(const std::string& details,
                                                     const std::string& state) {
  return [=](const FakeDiscord::Frame& frame) {
    if (!is_activity(frame) || is_clear(frame)) return false;
    const auto& activity = frame.payload["args"]["activity"];
    return activity["details"] == details && activity["state"] == state;
  };
}
// Counts every activity command received so far, clears included.
std::size_t activity_count(const FakeDiscord& discord) {
  std::size_t count = 0;
  for (const auto& frame : discord.frames()) count += is_activity(frame) ? 1 : 0;
  return count;
}

// The worker's surroundings: a data root, a Discord socket folder, a game status the test sets,
// player counts the test sets and a window that stands until the test closes it.
class WorkerTest : public ::testing::Test {
 protected:
  WorkerTest() {
    context_.client_id = "1310211428915372123";
    context_.button_url = kButton;
    context_.pid = 777;
    // Two candidate sockets are set up; each test listens on one of them.
    context_.socket_paths = {sockets_.file("discord-ipc-0"), sockets_.file("discord-ipc-1")};
    // The callbacks reach fixture members through this, so the fixture must outlive any worker
    // thread using the context.
    context_.data_root = [this]() -> Result<std::filesystem::path> {
      return std::filesystem::path(root_.path());
    };
    // Game status and counts are read and written under mutex_, so reads from a worker thread
    // never overlap the test's writes.
    context_.game_status = [this] {
      std::lock_guard lock(mutex_);
      return game_;
    };
    context_.update_status = [] { return update::UpdateStatus{}; };
    context_.player_counts = [this] {
      std::lock_guard lock(mutex_);
      return counts_;
    };
    context_.window_alive = [this] { return window_.load(); };
    context_.clock = &clock_;
    // Short timings make an ordinary pass return 50ms; the last field is the transfer deadline,
    // which the retry test swaps per case.
    context_.timings = {50ms, 50ms, test::kPatience};
  }

  void set_state(game::GameState state) {
    std::lock_guard lock(mutex_);
    game_.state = state;
  }
  void set_counts(std::optional<PlayerCounts> counts) {
    std::lock_guard lock(mutex_);
    counts_ = counts;
  }
  void set_enabled(bool enabled) {
    // Writes the preference file that the worker rereads on each pass. ASSERT_TRUE in this void
    // helper only returns from the helper on failure; it does not stop the calling test.
    ASSERT_TRUE(save_discord_presence(context_.data_root(), enabled, nullptr));
  }

  test::TempDir root_;
  test::TempDir sockets_;
  test::ManualClock clock_;
  PresenceContext context_;
  std::mutex mutex_;
  game::GameStatus game_;
  std::optional<PlayerCounts> counts_;
  std::atomic<bool> window_{true};
};

TEST_F(WorkerTest, ShowsTheActivityAndResendsOnlyOnChangesOrAfterAMinute) {
  FakeDiscord discord(sockets_.file("discord-ipc-1"));
  PresenceState state = initial_presence_state(context_);
  // A healthy first pass connects, shows the activity and returns the regular pause; frame 0 is
  // the handshake.
  EXPECT_EQ(presence_pass(state, context_), 50ms);
  auto frames = discord.frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].opcode, 0u);
  // The start timestamp is the manual clock's Unix time in whole seconds at the first show.
  const std::string start = std::to_string(clock_.now_unix_ms() / 1000);
  EXPECT_EQ(
      frames[1].payload["args"]["activity"].dump(),
      R"({"buttons":[{"label":"Скачать Launcher","url":")" + kButton +
          R"("}],"details":"В лаунчере","state":"QUELMARIN · Альфа-тестирование","timestamps":{"start":)" +
          start + "}}");
  EXPECT_EQ(frames[1].payload["args"]["pid"], 777);

  // One second on, with nothing changed, there is no resend.
  clock_.advance(1s);
  presence_pass(state, context_);
  EXPECT_EQ(activity_count(discord), 1u);

  // A player count change alters the state line and is resent at once, keeping the original start
  // time.
  set_counts(PlayerCounts{12, 100});
  presence_pass(state, context_);
  ASSERT_TRUE(discord.wait_for_frame(shows("В лаунчере", "Онлайн сервера: 12 / 100"), 2));
  EXPECT_EQ(discord.frames().back().payload["args"]["activity"]["timestamps"]["start"].dump(),
            start);

  // For 59s after that resend nothing is sent; at 60s a copy goes out although nothing changed.
  clock_.advance(59s);
  presence_pass(state, context_);
  EXPECT_EQ(activity_count(discord), 2u);
  clock_.advance(1s);
  presence_pass(state, context_);
  EXPECT_EQ(activity_count(discord), 3u);

  // Moving to kStarting changes the details and restarts the timestamp at the current clock time,
  // five seconds later.
  set_state(game::GameState::kStarting);
  set_counts(std::nullopt);
  clock_.advance(5s);
  presence_pass(state, context_);
  auto starting = discord.frames().back();
  ASSERT_TRUE(shows("Запускает Minecraft", "QUELMARIN · Альфа-тестирование")(starting));
  EXPECT_EQ(starting.payload["args"]["activity"]["timestamps"]["start"],
            clock_.now_unix_ms() / 1000);
  // All of this went over a single connection.
  EXPECT_EQ(discord.connections(), 1u);
}

TEST_F(WorkerTest, APreferenceSwitchedOffWhileConnectingEndsThePassUnsent) {
  FakeDiscord discord(sockets_.file("discord-ipc-0"));
  // The player switches presence off while the worker waits for Discord's READY.
  discord.set_before_handshake_reply([this] { set_enabled(false); });
  PresenceState state = initial_presence_state(context_);
  // The pass notices the switch after the handshake, sends no activity and asks for an immediate
  // rerun with 0ms.
  EXPECT_EQ(presence_pass(state, context_), 0ms);
  EXPECT_EQ(activity_count(discord), 0u);
  // The next pass, at once, clears and lets the connection go.
  EXPECT_EQ(presence_pass(state, context_), 50ms);
  ASSERT_TRUE(discord.wait_for_frame(is_clear));
  EXPECT_TRUE(discord.wait_for_disconnect());
  // Only the handshake and the clear were received.
  EXPECT_EQ(discord.frames().size(), 2u);
}

// With the shipped timings a Discord that takes the connection and then says nothing holds a
// pass only for its transfer deadline: the pass gives up by itself while Discord still says
// nothing.
TEST_F(WorkerTest, AStalledDiscordHoldsAPassOnlyForTheTransferDeadline) {
  FakeDiscord discord(sockets_.file("discord-ipc-0"));
  discord.set_handshake(FakeDiscord::Handshake::kSilent);
  // Default timings are used, so the transfer deadline under test is the shipped one.
  context_.timings = PresenceTimings{};
  PresenceState state = initial_presence_state(context_);
  std::atomic<bool> returned{false};
  std::optional<std::chrono::milliseconds> pause;
  std::thread pass([&] {
    pause = presence_pass(state, context_);
    returned = true;
  });
  const bool gave_up = test::wait_until([&] { return returned.load(); });
  if (!gave_up) discord.drop_connection();  // lets a pass that waits on go, so the test ends
  pass.join();
  EXPECT_TRUE(gave_up) << "the pass still waited on a silent Discord";
  // A pass that gives up returns the normal pause and drops the client.
  EXPECT_EQ(pause, PresenceTimings{}.pause);
  EXPECT_FALSE(state.client.has_value());
}

TEST_F(WorkerTest, ReconnectsAndResendsAfterAnErrorReply) {
  FakeDiscord discord(sockets_.file("discord-ipc-0"));
  discord.set_activity(FakeDiscord::Activity::kError);
  PresenceState state = initial_presence_state(context_);
  // An error reply to the activity drops the client; the next pass reconnects and sends the
  // activity again.
  presence_pass(state, context_);
  EXPECT_FALSE(state.client);
  discord.set_activity(FakeDiscord::Activity::kAccept);
  presence_pass(state, context_);
  EXPECT_TRUE(state.client);
  EXPECT_EQ(discord.connections(), 2u);
  EXPECT_EQ(activity_count(discord), 2u);
}

TEST_F(WorkerTest, ClearsTheActivityWhenSwitchedOffAndStartsAfreshWhenOn) {
  FakeDiscord discord(sockets_.file("discord-ipc-0"));
  PresenceState state = initial_presence_state(context_);
  presence_pass(state, context_);
  set_enabled(false);
  // Switching off sends a clear, closes the connection and keeps the regular 50ms pause.
  EXPECT_EQ(presence_pass(state, context_), 50ms);
  ASSERT_TRUE(discord.wait_for_frame(is_clear));
  EXPECT_TRUE(discord.wait_for_disconnect());
  EXPECT_FALSE(state.client);

  // After 10s, switching on again makes a new connection that shows the activity with a fresh
  // start time, not the earlier one.
  clock_.advance(10s);
  set_enabled(true);
  presence_pass(state, context_);
  auto shown = discord.wait_for_frame(shows("В лаунчере", "QUELMARIN · Альфа-тестирование"), 3);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->payload["args"]["activity"]["timestamps"]["start"], clock_.now_unix_ms() / 1000);
}

TEST_F(WorkerTest, TreatsAnUnreadablePreferenceAsOff) {
  FakeDiscord discord(sockets_.file("discord-ipc-0"));
  PresenceState state = initial_presence_state(context_);
  presence_pass(state, context_);
  // An extra field makes the preference unreadable, which the pass treats like switched off, so it
  // clears.
  test::write_test_file(root_ / "discord-presence.json", R"({"enabled":true,"extra":1})");
  presence_pass(state, context_);
  EXPECT_TRUE(discord.wait_for_frame(is_clear));
}

TEST_F(WorkerTest, ClearsAndEndsOnceTheWindowIsGone) {
  FakeDiscord discord(sockets_.file("discord-ipc-0"));
  PresenceState state = initial_presence_state(context_);
  presence_pass(state, context_);
  window_ = false;
  // std::nullopt tells the caller to stop; the pass also clears the activity and disconnects.
  EXPECT_EQ(presence_pass(state, context_), std::nullopt);
  EXPECT_TRUE(discord.wait_for_frame(is_clear));
  EXPECT_TRUE(discord.wait_for_disconnect());
}

// Each way Discord can fail leaves the worker running and trying again; once Discord behaves, the
// activity appears.
TEST_F(WorkerTest, KeepsRetryingThroughEveryDiscordFailure) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<FakeDiscord>()> setup;
    std::chrono::milliseconds deadline = test::kPatience;  // while Discord fails
  };
  const std::string path = sockets_.file("discord-ipc-0");
  const std::vector<Case> cases = {
      {"absent", [] { return std::unique_ptr<FakeDiscord>(); }},
      {"stale socket file",
       [&] {
         test::make_stale_socket(path);
         return std::unique_ptr<FakeDiscord>();
       }},
      {"closes the socket",
       [&] {
         auto discord = std::make_unique<FakeDiscord>(path);
         discord->set_activity(FakeDiscord::Activity::kClose);
         return discord;
       }},
      {"never answers",
       [&] {
         auto discord = std::make_unique<FakeDiscord>(path);
         discord->set_handshake(FakeDiscord::Handshake::kSilent);
         return discord;
       },
       test::kSilentDiscordDeadline},
  };
  for (const Case& c : cases) {
    PresenceState state = initial_presence_state(context_);
    // Each case starts from a fresh state and the deadline that suits its failure.
    context_.timings.transfer_deadline = c.deadline;
    {
      // The failing Discord lives only in this block, so its socket is gone before the healthy one
      // binds the same path.
      auto failing = c.setup();
      for (int pass = 0; pass < 3; ++pass) {
        // Every failing pass keeps the regular pause and leaves no client.
        EXPECT_EQ(presence_pass(state, context_), 50ms) << c.name;
        EXPECT_FALSE(state.client) << c.name;
      }
      if (failing) {
        // Taken one at a time: a Discord that never answers takes the next connection only after
        // the pass has given up on the one before.
        EXPECT_TRUE(test::wait_until([&] { return failing->connections() >= 2; })) << c.name;
      }
    }
    FakeDiscord healthy(path);
    // The deadline goes back to normal so the healthy pass is not cut short.
    context_.timings.transfer_deadline = test::kPatience;
    presence_pass(state, context_);
    EXPECT_TRUE(healthy.wait_for_frame(shows("В лаунчере", "QUELMARIN · Альфа-тестирование")))
        << c.name;
  }
}

TEST_F(WorkerTest, AWakeUpEndsThePauseOfTheRunningThread) {
  FakeDiscord discord(sockets_.file("discord-ipc-0"));
  // Hour-long pauses on the real clock mean only unpark can make the worker move on within the
  // test.
  context_.timings = {std::chrono::hours(1), std::chrono::hours(1), test::kPatience};
  context_.clock = &system_clock();
  Parker parker;
  std::thread worker([&] { presence_worker(context_, parker); });
  // No early return: the worker must end before the test's Discord and folders go.
  EXPECT_TRUE(discord.wait_for_frame(shows("В лаунчере", "QUELMARIN · Альфа-тестирование")));
  set_enabled(false);
  // Wakes the worker so it sees the switch-off and clears without waiting out the hour.
  parker.unpark();
  EXPECT_TRUE(discord.wait_for_frame(is_clear));
  window_ = false;
  // With the window gone, the next wake lets presence_worker return, so join ends.
  parker.unpark();
  worker.join();
}

TEST(Parker, AWakeUpBeforeThePauseEndsItAtOnce) {
  Parker parker;
  // The wake comes before the park, and park_for must still return at once instead of after an
  // hour.
  parker.unpark();
  auto before = std::chrono::steady_clock::now();
  parker.park_for(std::chrono::hours(1));
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::minutes(1));
}

}  // namespace
}  // namespace qm::presence_ipc
