/*
 * Checks how the presence worker decides where the user is, when a heartbeat file counts the game
 * as being on a server, what activity JSON it builds and when it sends again. decide_position
 * combines the game state, the update phase and a heartbeat callback that is not called without a
 * process id. The resulting position, a start time and optional player counts then go to
 * build_activity for the payload. should_send compares those same values with the last sent record
 * to decide whether to send.
 */
#include "presence_ipc/activity.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace qm::presence_ipc {
namespace {

using namespace std::chrono_literals;
using game::GameState;

// Sets only the state and optional pid; every other status field keeps its default.
game::GameStatus game_in(GameState state, std::optional<std::uint32_t> pid = std::nullopt) {
  game::GameStatus status;
  status.state = state;
  status.pid = pid;
  return status;
}

update::UpdateStatus phase(update::UpdatePhase value) {
  update::UpdateStatus status;
  status.phase = value;
  return status;
}

TEST(Position, FollowsTheFirstMatchingRow) {
  auto on = [](std::uint32_t) { return true; };
  auto off = [](std::uint32_t) { return false; };
  struct Case {
    game::GameStatus game;
    update::UpdatePhase phase;
    bool on_server;
    Position expected;
  };
  // Precedence traced by the rows: a running game with a pid and a live heartbeat is kOnServer.
  // Any other running game beats an update in progress. A failed game shows kInLauncher even while
  // downloading. Checking, applying or verifying give kUpdating. A starting game with no active
  // phase gives kStarting, and a stopped game with a ready or failed phase gives kInLauncher.
  const std::vector<Case> cases = {
      {game_in(GameState::kRunning, 42), update::UpdatePhase::kNone, true, Position::kOnServer},
      {game_in(GameState::kRunning, 42), update::UpdatePhase::kDownloading, false,
       Position::kGameRunning},
      {game_in(GameState::kRunning), update::UpdatePhase::kNone, true, Position::kGameRunning},
      {game_in(GameState::kFailed), update::UpdatePhase::kDownloading, false,
       Position::kInLauncher},
      {game_in(GameState::kStopped), update::UpdatePhase::kChecking, false, Position::kUpdating},
      {game_in(GameState::kStopped), update::UpdatePhase::kApplying, false, Position::kUpdating},
      {game_in(GameState::kStarting), update::UpdatePhase::kVerifying, false, Position::kUpdating},
      {game_in(GameState::kStarting), update::UpdatePhase::kReady, false, Position::kStarting},
      {game_in(GameState::kStarting), update::UpdatePhase::kNone, false, Position::kStarting},
      {game_in(GameState::kStopped), update::UpdatePhase::kReady, false, Position::kInLauncher},
      {game_in(GameState::kStopped), update::UpdatePhase::kFailed, false, Position::kInLauncher},
  };
  // The on and off callbacks ignore the pid, so only the heartbeat answer differs; a failing row
  // prints its state and phase names.
  for (const Case& c : cases) {
    EXPECT_EQ(decide_position(c.game, phase(c.phase), c.on_server ? on : off), c.expected)
        << to_string(c.game.state) << " " << update::to_string(c.phase);
  }
}

TEST(Position, AsksForTheHeartbeatOnlyWithAProcessId) {
  bool asked = false;
  // Running with no pid: the callback would set asked, so the heartbeat must not be consulted at
  // all.
  decide_position(game_in(GameState::kRunning), phase(update::UpdatePhase::kNone),
                  [&](std::uint32_t) {
                    asked = true;
                    return true;
                  });
  EXPECT_FALSE(asked);
}

TEST(GameOnServer, CountsAHeartbeatYoungerThanThirtyFiveSeconds) {
  test::TempDir root;
  // The file name carries pid 4242, so a query for 4243 against the same file must not match.
  const std::filesystem::path heartbeat = root / "instances/alpha/.quelmarin-discord-4242";
  test::write_test_file(heartbeat, "");
  const auto modified = std::filesystem::last_write_time(heartbeat);
  // The file's modification time is turned into system-clock milliseconds since the epoch, so each
  // age below is plain addition.
  const std::int64_t modified_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::file_clock::to_sys(modified).time_since_epoch())
                                       .count();
  const Result<std::filesystem::path> data_root = std::filesystem::path(root.path());
  // Age is now minus mtime. From 0 to 34999 ms it counts; 35000 ms and older does not. A negative
  // age, meaning a file stamped in the future, is also refused.
  const std::vector<std::pair<std::int64_t, bool>> ages_ms = {
      {0, true}, {30000, true}, {34999, true}, {35000, false}, {40000, false}, {-1000, false}};
  for (const auto& [age, expected] : ages_ms) {
    EXPECT_EQ(game_on_server(data_root, 4242, modified_ms + age), expected) << age;
  }
  EXPECT_FALSE(game_on_server(data_root, 4243, modified_ms));
  // A failed data root gives false instead of passing its error on.
  EXPECT_FALSE(game_on_server(fail("no data root"), 4242, modified_ms));
}

TEST(Activity, HoldsTheButtonTheTextTheLineAndTheStart) {
  const std::string url = "https://api.test/launcher/latest/QUELMARIN-Launcher-x64-setup.exe";
  // dump() sorts the keys, so the expected text lists buttons, details, state and timestamps
  // alphabetically. The start value 1700000000 passes through untouched, and without counts the
  // state line is a fixed label.
  EXPECT_EQ(
      build_activity(Position::kInLauncher, 1700000000, std::nullopt, url).dump(),
      R"({"buttons":[{"label":"Скачать Launcher","url":")" + url +
          R"("}],"details":"В лаунчере","state":"QUELMARIN · Альфа-тестирование","timestamps":{"start":1700000000}})");
  // With counts {12, 100}, the state line shows online then limit, separated by a slash.
  nlohmann::json with_counts = build_activity(Position::kOnServer, 5, PlayerCounts{12, 100}, url);
  EXPECT_EQ(with_counts["details"], "Играет на сервере QUELMARIN");
  EXPECT_EQ(with_counts["state"], "Онлайн сервера: 12 / 100");
}

TEST(SendRule, SendsOnChangesAndOtherwiseOnceAMinute) {
  // A fixed steady-clock point keeps the times deterministic; each row adds its delay to it.
  const auto t0 = std::chrono::steady_clock::time_point(1000s);
  const LastSent plain{Position::kInLauncher, 100, std::nullopt, t0};
  const LastSent counted{Position::kInLauncher, 100, PlayerCounts{3, 20}, t0};
  struct Case {
    const char* name;
    std::optional<LastSent> last;
    Position position;
    std::int64_t start;
    std::optional<PlayerCounts> counts;
    std::chrono::milliseconds after;
    bool expected;
  };
  // Any change in position, start, online or limit, or counts appearing or vanishing, sends at
  // once. An unchanged record is resent only once 60000 ms have passed since the last send; 59999
  // ms is still too early.
  const std::vector<Case> cases = {
      {"nothing sent", std::nullopt, Position::kInLauncher, 100, std::nullopt, 0ms, true},
      {"same", plain, Position::kInLauncher, 100, std::nullopt, 1000ms, false},
      {"position", plain, Position::kUpdating, 100, std::nullopt, 0ms, true},
      {"start", plain, Position::kInLauncher, 101, std::nullopt, 0ms, true},
      {"counts appear", plain, Position::kInLauncher, 100, PlayerCounts{3, 20}, 0ms, true},
      {"counts go", counted, Position::kInLauncher, 100, std::nullopt, 0ms, true},
      {"online changes", counted, Position::kInLauncher, 100, PlayerCounts{4, 20}, 0ms, true},
      {"limit changes", counted, Position::kInLauncher, 100, PlayerCounts{3, 21}, 0ms, true},
      {"same counts", counted, Position::kInLauncher, 100, PlayerCounts{3, 20}, 0ms, false},
      {"59.999 s", plain, Position::kInLauncher, 100, std::nullopt, 59999ms, false},
      {"60 s", plain, Position::kInLauncher, 100, std::nullopt, 60000ms, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(should_send(c.last, c.position, c.start, c.counts, t0 + c.after), c.expected)
        << c.name;
  }
}

}  // namespace
}  // namespace qm::presence_ipc
