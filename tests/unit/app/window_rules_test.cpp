/*
 * Checks the launcher's window and tray rules against a fake shell that records window calls and
 * exit codes instead of acting on real windows. The free functions close_decision and
 * handle_tray_menu are driven over the four states in kAllStates. A Launcher built on an App
 * fixture is then checked for setup order, window events, tray icon events and second-instance
 * activation. The tests rely on the fake main window keeping a call log, a minimized flag, the
 * name of a call to fail and a has_main switch, and on the fake shell keeping its trays and exit
 * codes.
 */
#include "app/window_rules.h"

#include <gtest/gtest.h>

#include "app/launcher.h"
#include "tests/support/fake_shell.h"

namespace qm::app {
namespace {

using game::GameState;
using test::FakeShell;

// The loops below cover exactly these four states; a state left out of this list is not checked.
const GameState kAllStates[] = {GameState::kStarting, GameState::kRunning, GameState::kStopped,
                                GameState::kFailed};

TEST(CloseRule, OnlyStartingCancelsTheClose) {
  for (GameState state : kAllStates) {
    // Starting is the only state expected to cancel the close and hide the window; each other
    // listed state must let it close.
    EXPECT_EQ(close_decision(state), state == GameState::kStarting
                                         ? shell::CloseDecision::kCancelAndHide
                                         : shell::CloseDecision::kAllow);
  }
}

TEST(TrayMenu, ExitQuitsExceptWhileStartingWhenItShowsTheWindow) {
  for (GameState state : kAllStates) {
    FakeShell shell;
    // Marking the window minimized adds unminimize to the expected show path, so the starting
    // branch checks the full restore sequence.
    shell.main.minimized = true;
    handle_tray_menu(shell, "exit-launcher", state);
    if (state == GameState::kStarting) {
      EXPECT_TRUE(shell.exits.empty());
      // While starting, exit acts like open: no exit code is recorded, and the window is shown,
      // unminimized and focused in that order.
      EXPECT_EQ(shell.main.calls, (std::vector<std::string>{"show", "unminimize", "set_focus"}));
    } else {
      // Outside starting, exit records exactly one exit with code 0 and makes no window calls.
      EXPECT_EQ(shell.exits, std::vector<int>{0});
      EXPECT_TRUE(shell.main.calls.empty());
    }
  }
}

TEST(TrayMenu, OpenShowsUnminimisesOnlyWhenNeededAndFocuses) {
  FakeShell shell;
  handle_tray_menu(shell, "open-launcher", GameState::kStarting);
  // The window is not minimized here, so unminimize is left out; open shows the window even in the
  // starting state that blocks exit.
  EXPECT_EQ(shell.main.calls, (std::vector<std::string>{"show", "set_focus"}));
  FakeShell other;
  // A menu id the handler does not know must neither touch the window nor exit.
  handle_tray_menu(other, "something-else", GameState::kStopped);
  EXPECT_TRUE(other.main.calls.empty());
  EXPECT_TRUE(other.exits.empty());
}

TEST(TrayMenu, ShowStopsAtTheFirstFailureAndTellsStandardError) {
  FakeShell shell;
  // Making show fail checks that the later unminimize and focus calls are skipped once one step
  // fails.
  shell.main.failing = "show";
  testing::internal::CaptureStderr();
  handle_tray_menu(shell, "open-launcher", GameState::kStopped);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Launcher window could not be shown\n");
  EXPECT_EQ(shell.main.calls, std::vector<std::string>{"show"});

  testing::internal::CaptureStderr();
  // The same shell still fails show, yet unlike the open item this exit path writes nothing to
  // standard error.
  handle_tray_menu(shell, "exit-launcher", GameState::kStarting);  // dropped silently
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

class LauncherTest : public testing::Test {
 protected:
  LauncherTest() {
    // The fixture points the app at its own config and replaces two services: data_root always
    // fails, and the presence starter only counts its calls, so a test can see whether setup
    // reached it.
    app.services.config = &config;
    app.services.data_root = [] { return Result<std::filesystem::path>(fail("нет корня")); };
    app.services.start_presence_thread = [this](std::shared_ptr<shell::ShellHandle>) {
      ++presence_started;
    };
  }
  Config config;
  App app;
  std::shared_ptr<FakeShell> shell = std::make_shared<FakeShell>();
  int presence_started = 0;
};

TEST_F(LauncherTest, SetupBuildsTheTrayThenStartsPresence) {
  // Setup must build exactly one tray with the open item before the exit item, and only after that
  // start presence once.
  Launcher launcher(app, {1, 2, 3});
  ASSERT_TRUE(launcher.setup(shell));
  ASSERT_EQ(shell->trays.size(), 1u);
  const shell::TrayOptions& tray = shell->trays[0];
  EXPECT_EQ(tray.id, "launcher-tray");
  EXPECT_EQ(tray.tooltip, "QUELMARIN Launcher");
  ASSERT_EQ(tray.items.size(), 2u);
  EXPECT_EQ(tray.items[0].id, "open-launcher");
  EXPECT_EQ(tray.items[0].text, "Открыть Launcher");
  EXPECT_EQ(tray.items[1].id, "exit-launcher");
  EXPECT_EQ(tray.items[1].text, "Выход");
  EXPECT_EQ(presence_started, 1);
}

TEST_F(LauncherTest, SetupFailsWithoutIconOrTrayAndStartsNoPresence) {
  Launcher no_icon(app, {});
  // An empty icon is refused with its own message, and a tray error from the shell is passed on
  // unchanged; the count of zero after both shows that neither failure starts presence.
  EXPECT_EQ(no_icon.setup(shell).error(), "Missing Launcher tray icon");
  Launcher broken_tray(app, {1});
  shell->tray_error = "no bus";
  EXPECT_EQ(broken_tray.setup(shell).error(), "no bus");
  EXPECT_EQ(presence_started, 0);
}

TEST_F(LauncherTest, WindowEventsActOnMainOnly) {
  Launcher launcher(app, {1});
  // The shell is set on the app after the launcher is built, and the calls below still reach it.
  app.shell = shell;
  // Putting the game in the starting state makes a close of main cancel and hide.
  app.state.game->current_status->replace({GameState::kStarting, std::nullopt, "x", std::nullopt});
  EXPECT_EQ(launcher.on_close_requested("main"), shell::CloseDecision::kCancelAndHide);
  // Only the window labelled main follows the game-state rule; the other label may close, and
  // destroying it does not exit.
  EXPECT_EQ(launcher.on_close_requested("other"), shell::CloseDecision::kAllow);
  launcher.on_destroyed("other");
  EXPECT_TRUE(shell->exits.empty());
  // Destroying main ends the app with exit code 0.
  launcher.on_destroyed("main");
  EXPECT_EQ(shell->exits, std::vector<int>{0});
}

TEST_F(LauncherTest, LeftClickAndSecondStartShowTheWindowOtherIconEventsDoNothing) {
  Launcher launcher(app, {1});
  app.shell = shell;
  for (auto event :
       {shell::TrayIconEvent::kRightClick, shell::TrayIconEvent::kDoubleClick,
        shell::TrayIconEvent::kEnter, shell::TrayIconEvent::kMove, shell::TrayIconEvent::kLeave}) {
    // None of these icon events may touch the window; only a left button release shows and focuses
    // it.
    launcher.on_tray_icon(event);
  }
  EXPECT_TRUE(shell->main.calls.empty());
  launcher.on_tray_icon(shell::TrayIconEvent::kLeftUp);
  EXPECT_EQ(shell->main.calls, (std::vector<std::string>{"show", "set_focus"}));
  shell->main.calls.clear();
  // A second launch restores a minimized window; its arguments and working directory make no
  // difference to the calls checked here.
  shell->main.minimized = true;
  launcher.on_second_instance({"launcher", "x"}, "/tmp");
  EXPECT_EQ(shell->main.calls, (std::vector<std::string>{"show", "unminimize", "set_focus"}));

  // With no main window, showing fails and the same message as the tray menu's is printed.
  shell->has_main = false;
  testing::internal::CaptureStderr();
  launcher.on_second_instance({}, "/");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Launcher window could not be shown\n");
}

}  // namespace
}  // namespace qm::app
