#include <gtest/gtest.h>

#include <filesystem>

#include "game/lock.h"
#include "platform/process.h"
#include "platform/spawn.h"
#include "tests/support/launcher_process.h"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

// A game that a launcher started earlier keeps running on its own with its lock holder (a copy
// of the launcher holding game.lock until the game ends). Closing the window of a launcher in
// that state ends it with 0, and the game, its holder and the lock all stay. The holder is the
// shipped launcher, as after a real launch, or the test launcher, as in scripts/run (which starts
// its holder with the same bare environment and no configuration).
class CloseWhileTheGameRuns : public ::testing::TestWithParam<const char*> {};

TEST_P(CloseWhileTheGameRuns, EndsTheLauncherAndLeavesTheGameAndItsLock) {
  LauncherHome home("close-running");
  home.configure(R"JS((function () {
    const test = (m) => window.webkit.messageHandlers.qmtest.postMessage(String(m));
    test("ready");
    setTimeout(() => window.__QM_HOST__.window.close(), 300);
  })();)JS");
  const fs::path data_root = home.root / "data" / "Quelmarin";
  fs::create_directories(data_root);

  platform::SpawnRequest game_request;
  game_request.program = "/bin/sleep";
  game_request.argv = {"sleep", "600"};
  game_request.out = platform::Stdio::null();
  game_request.err = platform::Stdio::null();
  game_request.new_session = true;
  auto game = platform::spawn(game_request);
  ASSERT_TRUE(game) << describe(game.error());
  std::optional<platform::SpawnedProcess> holder;
  {
    auto lock = game::open_game_lock(data_root);
    ASSERT_TRUE(lock);
    auto spawned = game::spawn_game_lock_owner(*lock, game->pid, game->process, GetParam());
    ASSERT_TRUE(spawned) << spawned.error();
    holder = std::move(*spawned);
  }  // our copy of the lock is gone; the holder's stays

  LauncherProcess launcher = start_launcher(home, {home.config_argument()});
  ASSERT_TRUE(home.wait_for("ready"));
  std::optional<platform::ExitStatus> status = launcher.wait();
  if (!status) launcher.kill();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->kind, platform::ExitStatus::Kind::kExited);
  EXPECT_EQ(status->code, 0) << launcher.stderr_text();

  for (const platform::ProcessHandle* process : {&game->process, &holder->process}) {
    auto ended = platform::wait_for_exit(*process, std::chrono::milliseconds(0));
    ASSERT_TRUE(ended);
    EXPECT_FALSE(*ended);
  }
  auto probe = game::probe_game_lock(data_root);
  ASSERT_FALSE(probe);
  EXPECT_TRUE(probe.error().busy);

  // The game's end lets the holder go, and the lock with it.
  ASSERT_TRUE(platform::kill_process(game->process));
  (void)platform::reap_process(game->process);
  auto holder_end = platform::reap_process(holder->process);
  ASSERT_TRUE(holder_end);
  EXPECT_EQ(holder_end->code, 0);
  EXPECT_TRUE(game::probe_game_lock(data_root));
}

INSTANTIATE_TEST_SUITE_P(Holders, CloseWhileTheGameRuns,
                         ::testing::Values(QM_SHIPPED_LAUNCHER, QM_TEST_LAUNCHER),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.index == 0 ? "Shipped" : "TestLauncher");
                         });

}  // namespace
}  // namespace qm::test
