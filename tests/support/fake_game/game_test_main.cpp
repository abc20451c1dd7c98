// The main of test programs that start games: like the launcher, the program first answers the
// lock-holder switch (the launch starts /proc/self/exe as the holder, here this test program)
// and ignores SIGPIPE, so a game that closed its input gives EPIPE instead of ending the tests.
#include <gmock/gmock.h>

#include <csignal>
#include <string>
#include <vector>

#include "game/lock.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  if (qm::game::run_game_lock_owner(arguments)) return 0;
  std::signal(SIGPIPE, SIG_IGN);
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
