/*
 * Adapts the shell's delegate callbacks to the application. Bridge calls go to the command
 * dispatcher, and window and tray events go to the window rules. Setup stores the shell handle,
 * builds the tray and starts the presence thread. Close and exit read the current game state, so
 * closing the main window or choosing exit while a game is starting hides or shows the window
 * rather than ending the launcher.
 */
#include "app/launcher.h"

#include <cstdio>

#include "app/dispatcher.h"
#include "app/messages.h"
#include "app/window_rules.h"

namespace qm::app {

Result<shell::TrayOptions> tray_options(std::vector<std::uint8_t> icon_png) {
  if (icon_png.empty()) return fail(messages::kMissingTrayIcon);
  return shell::TrayOptions{
      std::string(messages::kTrayId),
      std::string(messages::kTrayTooltip),
      {{std::string(messages::kOpenItemId), std::string(messages::kOpenItemText)},
       {std::string(messages::kExitItemId), std::string(messages::kExitItemText)}},
      std::move(icon_png)};
}

bool Launcher::dispatch(shell::Call& call) { return dispatch_command(app_, call); }

shell::CloseDecision Launcher::on_close_requested(std::string_view label) {
  if (label != messages::kMainWindow) return shell::CloseDecision::kAllow;
  return close_decision(app_.current_game_status().state);
}

void Launcher::on_destroyed(std::string_view label) {
  if (label == messages::kMainWindow && app_.shell) app_.shell->request_exit(0);
}

void Launcher::on_tray_menu(std::string_view item_id) {
  if (!app_.shell) return;
  game::GameState state = game::GameState::kStopped;
  // Only the exit item reads the game state; other items pass the default, which handle_tray_menu
  // does not look at for them.
  if (item_id == messages::kExitItemId) state = app_.current_game_status().state;
  handle_tray_menu(*app_.shell, item_id, state);
}

void Launcher::on_tray_icon(shell::TrayIconEvent event) {
  if (event == shell::TrayIconEvent::kLeftUp) on_tray_menu(messages::kOpenItemId);
}

void Launcher::on_second_instance(std::vector<std::string>, std::string) {
  if (!app_.shell || !show_main_window(*app_.shell)) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(messages::kWindowNotShown.size()),
                 messages::kWindowNotShown.data());
  }
}

Result<void> Launcher::setup(std::shared_ptr<shell::ShellHandle> handle) {
  // Stored before the tray is built, so later callbacks have the handle even when building the
  // tray fails.
  app_.shell = handle;
  QM_TRY_ASSIGN(tray, tray_options(tray_icon_png_));
  QM_TRY(handle->build_tray(tray));
  if (app_.services.start_presence_thread) app_.services.start_presence_thread(handle);
  return {};
}

}  // namespace qm::app
