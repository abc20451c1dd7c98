#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "game/lock.h"

namespace qm::game {
namespace {

TEST(LockOwnerSwitch, ParsesOnlyPlainUnsignedIds) {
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
  for (const char* value : {"", "-5", "12x", "0", "4294967296", "2147483648", "4294967295"}) {
    std::vector<std::string> argv = {"launcher", std::string(kLockOwnerSwitch) + value};
    EXPECT_TRUE(run_game_lock_owner(argv)) << value;
  }
  std::vector<std::string> without = {"launcher", "--quelmarin-game-lock-owner", "x"};
  EXPECT_FALSE(run_game_lock_owner(without));
}

TEST(LockOwnerSwitch, WaitsForTheNamedProcess) {
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  pid_t child = ::fork();
  if (child == 0) {
    char byte;
    ::close(gate[1]);
    while (::read(gate[0], &byte, 1) < 0) {
    }
    ::_exit(0);
  }
  ::close(gate[0]);
  std::atomic<bool> done{false};
  std::thread holder([&] {
    std::vector<std::string> argv = {"launcher",
                                     std::string(kLockOwnerSwitch) + "+" + std::to_string(child)};
    EXPECT_TRUE(run_game_lock_owner(argv));
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(done.load());
  ::close(gate[1]);
  holder.join();
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
}

TEST(GameLock, IsExclusiveAcrossOpenFileDescriptions) {
  auto root = std::filesystem::temp_directory_path() / ("qm-lock-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root);
  {
    auto first = open_game_lock(root);
    ASSERT_TRUE(first);
    auto second = open_game_lock(root);
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.error().busy);
  }
  EXPECT_TRUE(open_game_lock(root));
  EXPECT_FALSE(open_game_lock(root / "missing"));
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace qm::game
