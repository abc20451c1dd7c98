/*
 * Runs the launcher as a child process in its own configured LauncherHome, with both display
 * variables emptied, and checks how the special start flags end. The build-info flag must print
 * one JSON line and exit 0. The lock-owner flag must exit at once for an id it cannot use, and
 * otherwise wait until the named process has ended. A plain start must fail with code 101 and its
 * fatal text. Each test builds and configures its own home before calling start_launcher.
 */
#include <gtest/gtest.h>

#include "tests/support/gated_child.h"
#include "tests/support/launcher_process.h"

namespace qm::test {
namespace {

// Without a display: these modes must end before anything graphical starts.
std::vector<std::string> no_display() { return {"DISPLAY=", "WAYLAND_DISPLAY="}; }

TEST(StartModes, BuildInfoPrintsOneJsonLineAndOpensNothing) {
  LauncherHome home("build-info");
  home.configure("");
  // The build-info flag is tried alone and after the self-update helper flag, and both runs must
  // give the same line, exit code and empty stderr.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--quelmarin-build-info"},
           {"--quelmarin-self-update-helper", "--quelmarin-build-info"}}) {
    std::vector<std::string> argv = {home.config_argument()};
    argv.insert(argv.end(), args.begin(), args.end());
    LauncherProcess process = start_launcher(home, argv, no_display());
    std::optional<platform::ExitStatus> status = process.wait();
    // ASSERT_TRUE returns from the whole test, so a run with no exit status skips the remaining
    // argument sets.
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
    EXPECT_EQ(
        process.stdout_text(),
        R"({"version":"0.1.23","buildId":"test","api":"http://127.0.0.1:9","gameTls":"127.0.0.1:25565"})"
        "\n");
    // An empty stderr shows that the run printed nothing besides the JSON line, neither a warning
    // nor an error.
    EXPECT_EQ(process.stderr_text(), "");
  }
  // No instance guard was taken.
  EXPECT_FALSE(std::filesystem::exists(home.root / "run" / "ru.quelmarin.launcher.test"));
}

TEST(StartModes, LockHolderEndsAtOnceForIdsItCannotWaitFor) {
  LauncherHome home("lock-bad");
  home.configure("");
  // The values are empty, negative, with trailing letters, zero, and 4294967296, which is 2^32 and
  // one past the largest 32-bit unsigned value; each must end with code 0 and no stderr, not with
  // an error.
  for (const char* value : {"", "-5", "12x", "0", "4294967296"}) {
    LauncherProcess process = start_launcher(
        home, {home.config_argument(), std::string("--quelmarin-game-lock-owner=") + value},
        no_display());
    std::optional<platform::ExitStatus> status = process.wait();
    ASSERT_TRUE(status) << value;
    EXPECT_EQ(status->code, 0) << value;
    EXPECT_EQ(process.stderr_text(), "") << value;
  }
  // Checked once after all five runs, so no value may leave behind the run entry.
  EXPECT_FALSE(std::filesystem::exists(home.root / "run" / "ru.quelmarin.launcher.test"));
}

TEST(StartModes, LockHolderWaitsForTheNamedProcess) {
  LauncherHome home("lock-wait");
  home.configure("");
  GatedChild game;
  ASSERT_GT(game.pid(), 0);
  // The pid carries a leading plus sign, and the holder must still accept it as a process to wait
  // for.
  LauncherProcess holder = start_launcher(
      home, {home.config_argument(), "--quelmarin-game-lock-owner=+" + std::to_string(game.pid())},
      no_display());
  // An empty result from wait(300ms) means the holder was still running after 300 ms, that is,
  // waiting on the held child.
  EXPECT_FALSE(holder.wait(300ms));
  game.release();
  // Only after release() lets the child end may the holder exit, and then it must exit with code
  // 0.
  std::optional<platform::ExitStatus> status = holder.wait();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
}

TEST(StartModes, WithoutADisplayTheLauncherFailsWithItsFatalText) {
  LauncherHome home("no-display");
  home.configure("");
  LauncherProcess process = start_launcher(home, {home.config_argument()}, no_display());
  std::optional<platform::ExitStatus> status = process.wait();
  ASSERT_TRUE(status);
  // Code 101 and the exact stderr line are what a missing display produces.
  EXPECT_EQ(status->code, 101);
  EXPECT_EQ(process.stderr_text(), "error while running QUELMARIN launcher: cannot open display\n");
}

}  // namespace
}  // namespace qm::test
