/*
 * Holds the rules for the main window and the tray menu, keyed on the game state. While a game is
 * starting, closing hides the window and the exit item shows it instead of quitting.
 */
#include "app/window_rules.h"

#include <cstdio>

#include "app/messages.h"

namespace qm::app {

shell::CloseDecision close_decision(game::GameState state) {
  return state == game::GameState::kStarting ? shell::CloseDecision::kCancelAndHide
                                             : shell::CloseDecision::kAllow;
}

Result<void> show_main_window(shell::ShellHandle& shell) {
  shell::WindowController* window = shell.window(messages::kMainWindow);
  if (!window) return fail(messages::kWindowNotFound);
  QM_TRY(window->show());
  if (window->is_minimized()) QM_TRY(window->unminimize());
  return window->set_focus();
}

void handle_tray_menu(shell::ShellHandle& shell, std::string_view item_id, game::GameState state) {
  // A failure to open the window is only written to stderr, since this handler returns nothing.
  if (item_id == messages::kOpenItemId) {
    if (!show_main_window(shell))
      std::fprintf(stderr, "%.*s\n", static_cast<int>(messages::kWindowNotShown.size()),
                   messages::kWindowNotShown.data());
    return;
  }
  if (item_id == messages::kExitItemId) {
    if (state == game::GameState::kStarting) {
      (void)show_main_window(shell);
      return;
    }
    // Item ids other than open and exit do nothing.
    shell.request_exit(0);
  }
}

}  // namespace qm::app
