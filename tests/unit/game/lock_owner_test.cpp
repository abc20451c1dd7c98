/*
 * Tests the lock-owner switch. The first test covers how the pid text is parsed. The next two
 * cover how run_game_lock_owner returns at once when a value names nothing to wait for, and how it
 * otherwise blocks until the named process exits without reaping it. The last test checks that the
 * game lock refuses a second open in the same process until the first handle is gone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "game/lock.h"
#include "tests/support/gated_child.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace qm::game {
namespace {

TEST(LockOwnerSwitch, ParsesOnlyPlainUnsignedIds) {
  // A single leading '+' and leading zeros are accepted. A minus sign, whitespace, trailing
  // letters and a bare '+' are refused. 4294967295 is the largest value that fits in 32 bits, and
  // 4294967296 is refused as overflow.
  const std::pair<std::string, std::optional<std::uint32_t>> cases[] = {
      {"", std::nullopt},
      {"-5", std::nullopt},
      {"12x", std::nullopt},
      {" 42", std::nullopt},
      {"4294967296", std::nullopt},
      {"+", std::nullopt},
      {"0", 0u},
      {"+42", 42u},
      {"4294967295", 4294967295u},
      {"007", 7u},
  };
  for (const auto& [text, pid] : cases) EXPECT_EQ(parse_lock_owner_pid(text), pid) << text;
}

TEST(LockOwnerSwitch, EndsAtOnceWhenThereIsNothingToWaitFor) {
  // Every value counts as the switch being handled and must return without blocking: unparsable
  // text, zero, and values past the positive int range such as 2147483648.
  for (const char* value : {"", "-5", "12x", "0", "4294967296", "2147483648", "4294967295"}) {
    std::vector<std::string> argv = {"launcher", std::string(kLockOwnerSwitch) + value};
    EXPECT_TRUE(run_game_lock_owner(argv)) << value;
  }
  // A flag followed by a separate value argument is not the switch form, so the call returns false
  // and main would go on to run the tests.
  std::vector<std::string> without = {"launcher", "--quelmarin-game-lock-owner", "x"};
  EXPECT_FALSE(run_game_lock_owner(without));
}

TEST(LockOwnerSwitch, WaitsForTheNamedProcess) {
  test::GatedChild child;
  ASSERT_GT(child.pid(), 0);
  std::atomic<bool> done{false};
  std::thread holder([&] {
    std::vector<std::string> argv = {
        "launcher", std::string(kLockOwnerSwitch) + "+" + std::to_string(child.pid())};
    EXPECT_TRUE(run_game_lock_owner(argv));
    done = true;
  });
  // wait_until gives false when done is still unset after 100 ms, which shows the holder is
  // blocked on the live child.
  EXPECT_FALSE(test::wait_until([&] { return done.load(); }, std::chrono::milliseconds(100)))
      << "the holder ended while the process it waits for still runs";
  child.open_gate();
  holder.join();
  // release succeeding means the child was still there to be reaped by its parent, so the holder
  // waited without reaping it.
  EXPECT_TRUE(child.release()) << "the holder leaves the process to its parent";
}

TEST(GameLock, IsExclusiveAcrossOpenFileDescriptions) {
  test::TempDir folder;
  const std::filesystem::path root = folder.path();
  {
    auto first = open_game_lock(root);
    ASSERT_TRUE(first);
    auto second = open_game_lock(root);
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.error().busy);
  }
  // Leaving the scope closes the first handle, so the lock is free again. A folder that does not
  // exist cannot hold the lock file.
  EXPECT_TRUE(open_game_lock(root));
  EXPECT_FALSE(open_game_lock(root / "missing"));
}

}  // namespace
}  // namespace qm::game
