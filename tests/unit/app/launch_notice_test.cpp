/*
 * Tests notice_for, which builds a tray notice from an end state, and show_tray_notice, which
 * posts the notice to the UI thread. The title is always "QUELMARIN" and the lifetime is passed
 * through unchanged. The body and severity depend on the state: only kFailed gives an error
 * notice, and kStarting and kStopped share the "ready" text. The notice is shown unless the main
 * window exists and reports focus.
 */
#include "app/launch_notice.h"

#include <gtest/gtest.h>

#include "tests/support/fake_shell.h"

namespace qm::app {
namespace {

using game::GameState;
using test::FakeShell;

TEST(Notice, TextAndSeverityFollowTheEndState) {
  struct Case {
    GameState state;
    std::string body;
    shell::NoticeSeverity severity;
  };
  const Case cases[] = {
      {GameState::kRunning, "Minecraft запущен.", shell::NoticeSeverity::kInfo},
      {GameState::kFailed, "Не удалось подготовить игру. Откройте Launcher.",
       shell::NoticeSeverity::kError},
      {GameState::kStarting, "Сборка готова к запуску.", shell::NoticeSeverity::kInfo},
      {GameState::kStopped, "Сборка готова к запуску.", shell::NoticeSeverity::kInfo},
  };
  for (const Case& c : cases) {
    // The pid, message and log path are placeholders; the text depends only on the state.
    shell::Notice notice =
        notice_for({c.state, std::nullopt, "x", std::nullopt}, std::chrono::milliseconds(12000));
    EXPECT_EQ(notice.title, "QUELMARIN");
    EXPECT_EQ(notice.body, c.body);
    EXPECT_EQ(notice.severity, c.severity);
    EXPECT_EQ(notice.lifetime, std::chrono::milliseconds(12000));
  }
}

TEST(Notice, ShownOnlyWhenTheWindowHasNoFocus) {
  struct Case {
    bool has_window;
    bool focused;
    std::string failing;
    bool shown;
  };
  // The notice is suppressed only when the window exists, the focus query succeeds and the window
  // reports focus.
  const Case cases[] = {
      {true, true, "", false},
      {true, false, "", true},
      {true, true, "is_focused", true},  // a failed query counts as not focused
      {false, false, "", true},          // a hidden or missing window still gets the notice
  };
  for (const Case& c : cases) {
    auto shell = std::make_shared<FakeShell>();
    shell->has_main = c.has_window;
    shell->main.focused = c.focused;
    shell->main.failing = c.failing;
    show_tray_notice(shell, {GameState::kFailed, std::nullopt, "x", std::nullopt},
                     std::chrono::milliseconds(50));
    EXPECT_TRUE(shell->notices.empty());  // nothing happens off the UI thread
    // Only after the posted work runs is the notice shown or skipped.
    shell->run_posted();
    EXPECT_EQ(shell->notices.size(), c.shown ? 1u : 0u);
  }
}

}  // namespace
}  // namespace qm::app
