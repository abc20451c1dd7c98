/*
 * Checks game_status, which returns the runtime's stored status except where a lock file under the
 * data root shows another holder, and checks game_logout and open_game_folder. The fixture gives
 * each test a fresh GameRuntime and an empty directory, which is removed afterwards. game_status
 * creates the zero-byte game.lock only in the cases exercised here, so the tests check both when
 * it appears and when nothing on disk is touched.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "game/lock.h"
#include "game/messages.h"
#include "game/runtime.h"

namespace qm::game {
namespace {

namespace fs = std::filesystem;

class GameStatusTest : public testing::Test {
 protected:
  void SetUp() override {
    // The pid and the test name in the directory name keep concurrent runs and separate tests from
    // sharing files.
    root =
        fs::temp_directory_path() / ("qm-game-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path root;
  GameRuntime runtime;
};

TEST_F(GameStatusTest, FreshRuntimeIsStoppedAndReadyInKeyOrder) {
  // A fresh runtime serializes as stopped, with nulls for pid and log path and the keys in this
  // order. It also creates an empty lock file.
  EXPECT_EQ(serialize_game_status(game_status(runtime, root)),
            R"({"state":"STOPPED","pid":null,"message":"Готово к запуску","logPath":null})");
  EXPECT_TRUE(fs::exists(root / "game.lock"));
  EXPECT_EQ(fs::file_size(root / "game.lock"), 0u);
}

TEST_F(GameStatusTest, LockHeldElsewhereReadsAsRunningWithoutChangingTheRecord) {
  struct Case {
    GameState stored;
    bool held;
    GameState answered;
    std::string message;
  };
  // A held lock only overrides a stored stopped or failed state. A starting or running status is
  // returned as stored.
  const Case cases[] = {
      {GameState::kStopped, true, GameState::kRunning, std::string(messages::kRunningElsewhere)},
      {GameState::kFailed, true, GameState::kRunning, std::string(messages::kRunningElsewhere)},
      {GameState::kStopped, false, GameState::kStopped, "stored"},
      {GameState::kFailed, false, GameState::kFailed, "stored"},
      {GameState::kStarting, true, GameState::kStarting, "stored"},
      {GameState::kRunning, true, GameState::kRunning, "stored"},
  };
  for (const Case& c : cases) {
    GameStatus stored{c.stored, 77u, "stored", "/logs/latest.log"};
    runtime.current_status->replace(stored);
    std::optional<GameLock> other;
    // The emplaced lock plays the other holder and is destroyed at the end of each iteration,
    // which releases it before the next case.
    if (c.held) other.emplace(std::move(*open_game_lock(root)));
    GameStatus answer = game_status(runtime, root);
    EXPECT_EQ(answer.state, c.answered);
    EXPECT_EQ(answer.message, c.message);
    // The pid and log path come from the record even when the state is overridden.
    EXPECT_EQ(answer.pid, 77u);
    EXPECT_EQ(answer.log_path, "/logs/latest.log");
    // The answer is computed without writing back into the stored status.
    EXPECT_EQ(runtime.current_status->get(), stored);
  }
  // Once the other holder let go, the stored status comes back.
  runtime.current_status->replace({GameState::kStopped, std::nullopt, "stored", std::nullopt});
  EXPECT_EQ(game_status(runtime, root).state, GameState::kStopped);
}

TEST_F(GameStatusTest, BusyStatesAndMissingRootsTouchNothing) {
  runtime.current_status->replace({GameState::kStarting, std::nullopt, "x", std::nullopt});
  // While starting, game_status does not create the lock file.
  game_status(runtime, root);
  EXPECT_FALSE(fs::exists(root / "game.lock"));

  runtime.current_status->replace({GameState::kStopped, std::nullopt, "x", std::nullopt});
  fs::path missing = root / "missing";
  EXPECT_EQ(game_status(runtime, missing).message, "x");
  // A missing root is not created, and a root that failed to resolve also falls back to the stored
  // status.
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_EQ(game_status(runtime, Result<fs::path>(fail("нет корня"))).message, "x");
}

TEST_F(GameStatusTest, LogoutForgetsOnlyTheAccount) {
  runtime.signed_in_account.replace("steve");
  runtime.current_status->replace({GameState::kRunning, 5u, "Minecraft запущен", "/l"});
  // Logging out clears the account and leaves a running game's status untouched.
  game_logout(runtime);
  EXPECT_EQ(runtime.account(), std::nullopt);
  EXPECT_EQ(runtime.current_status->get().state, GameState::kRunning);
}

TEST_F(GameStatusTest, OpenGameFolderMakesTheInstanceFolderFirst) {
  std::vector<fs::path> opened;
  auto opener = [&](const fs::path& folder) -> Result<void> {
    opened.push_back(folder);
    return {};
  };
  // The instance folder, with all its missing parents, exists before the opener is called with it.
  EXPECT_TRUE(open_game_folder(root / "deep", opener));
  EXPECT_EQ(opened, std::vector<fs::path>{root / "deep" / "instances" / "alpha"});
  EXPECT_TRUE(fs::is_directory(root / "deep" / "instances" / "alpha"));

  auto failing = [](const fs::path&) -> Result<void> { return fail("no"); };
  // An opener failure is replaced by this message.
  EXPECT_EQ(open_game_folder(root, failing).error(), messages::kFileManagerFailed);

  std::ofstream(root / "file") << "x";
  // A root that is a regular file cannot hold the folder. An error resolving the root is passed
  // through with its own text.
  EXPECT_EQ(open_game_folder(root / "file", opener).error(), messages::kGameFolderFailed);
  EXPECT_EQ(
      open_game_folder(Result<fs::path>(fail("XDG_DATA_HOME и HOME отсутствуют")), opener).error(),
      "XDG_DATA_HOME и HOME отсутствуют");
}

}  // namespace
}  // namespace qm::game
