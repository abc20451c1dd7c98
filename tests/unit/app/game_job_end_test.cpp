/*
 * end_game_job is checked across three end states. After the posted UI work is run, the page must
 * get exactly one "game-job" event carrying the serialized status and one tray notice. The window
 * must be hidden only when the game is running and hide_after_launch is set; a failed start is
 * never hidden.
 */
#include <gtest/gtest.h>

#include "app/game_job.h"
#include "tests/support/fake_shell.h"

namespace qm::app {
namespace {

using test::FakeShell;

TEST(GameJobEnd, TellsThePageShowsTheNoticeAndHidesOnlyARunningGame) {
  struct Case {
    game::GameStatus status;
    bool hide_after_launch;
    bool hidden;
  };
  const Case cases[] = {
      {{game::GameState::kRunning, 42, "Minecraft запущен", "/l/game-1.log"}, true, true},
      {{game::GameState::kRunning, 42, "Minecraft запущен", "/l/game-1.log"}, false, false},
      {{game::GameState::kFailed, std::nullopt, "Требуется Java 21", std::nullopt}, true, false},
  };
  for (const Case& c : cases) {
    auto shell = std::make_shared<FakeShell>();
    end_game_job(shell, c.status, c.hide_after_launch, std::chrono::milliseconds(12000));
    // Posted work is drained twice before anything is counted.
    shell->run_posted();
    shell->run_posted();
    ASSERT_EQ(shell->events.size(), 1u);
    EXPECT_EQ(shell->events[0].first, "game-job");
    EXPECT_EQ(shell->events[0].second, game::serialize_game_status(c.status));
    EXPECT_EQ(shell->notices.size(), 1u);
    const auto& calls = shell->main.calls;
    // The window must be hidden exactly once, or not at all.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "hide") == 1, c.hidden);
  }
}

}  // namespace
}  // namespace qm::app
