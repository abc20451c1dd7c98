#pragma once

#include <string_view>

#include "game/status.h"
#include "shell/api/shell.h"

namespace qm::app {

// The close rule: while a preparation or start runs ("STARTING") the launcher must not go away.
shell::CloseDecision close_decision(game::GameState state);

// Shows the window `main`, un-minimises it when minimised and focuses it; the first failure ends
// it.
Result<void> show_main_window(shell::ShellHandle& shell);

// "open-launcher" shows the window; "exit-launcher" ends the application with code 0, or while
// "STARTING" shows the window instead (its failure dropped silently). `state` is read only for the
// exit item.
void handle_tray_menu(shell::ShellHandle& shell, std::string_view item_id, game::GameState state);

}  // namespace qm::app
