/*
 * Checks that the game lock can be passed to a separate holder process that keeps it after the
 * launcher drops its own handle. The test opens the lock in a temporary folder and spawns the
 * holder with that lock and a handle to a gated child, whose pid is passed as the game. It then
 * finds the lock busy while the child runs. Once the child is released, the holder exits with code
 * 0 and the lock opens again. main lets this same binary act as that holder when it is
 * re-executed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "game/lock.h"
#include "platform/process.h"
#include "tests/support/gated_child.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace qm::game {
namespace {

using namespace std::chrono_literals;

TEST(LockHolder, KeepsTheGameLockUntilTheGameEndsThenIsReaped) {
  test::TempDir folder;
  const std::filesystem::path root = folder.path();
  test::GatedChild game;
  ASSERT_GT(game.pid(), 0);
  OsResult<platform::ProcessHandle> game_process = platform::open_process(game.pid());
  ASSERT_TRUE(game_process);

  // Starts as a failure so it can be assigned inside the inner scope and still be read after that
  // scope has closed the launcher's lock handle.
  Result<platform::SpawnedProcess> holder = fail("not started");
  {
    auto lock = open_game_lock(root);
    ASSERT_TRUE(lock);
    holder = spawn_game_lock_owner(*lock, game.pid(), *game_process, kOwnProgram);
    ASSERT_TRUE(holder) << holder.error();
  }
  // The launcher's own handle is gone; the holder keeps the lock while the game runs.
  auto while_running = open_game_lock(root);
  ASSERT_FALSE(while_running);
  EXPECT_TRUE(while_running.error().busy);
  // A failed wait becomes true, so an error fails the check instead of passing it; the holder must
  // still be running after 200 ms.
  EXPECT_EQ(platform::wait_for_exit(holder->process, 200ms).value_or(true), false);

  game.release();
  // Here a failed wait becomes false, so only a real exit within the patience period passes.
  ASSERT_EQ(platform::wait_for_exit(holder->process, test::kPatience).value_or(false), true);
  OsResult<platform::ExitStatus> status = platform::reap_process(holder->process);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(open_game_lock(root));
  // The holder leaves the lock file empty after it ends.
  EXPECT_EQ(std::filesystem::file_size(root / "game.lock"), 0u);
}

}  // namespace
}  // namespace qm::game

// The lock holder re-executes this very program, which must then act as the holder.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  // When the arguments carry the lock-owner switch, the process runs as the holder and exits
  // without running any test.
  if (qm::game::run_game_lock_owner(args)) return 0;
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
