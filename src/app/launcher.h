#pragma once

#include "app/app.h"
#include "shell/api/shell.h"

namespace qm::app {

// The core as the shell sees it: the dispatcher, the window and tray rules, the second-start
// callback and the setup hook.
class Launcher : public shell::AppDelegate {
 public:
  Launcher(App& app, std::vector<std::uint8_t> tray_icon_png)
      : app_(app), tray_icon_png_(std::move(tray_icon_png)) {}

  bool dispatch(shell::Call& call) override;
  shell::CloseDecision on_close_requested(std::string_view label) override;
  void on_destroyed(std::string_view label) override;
  void on_tray_menu(std::string_view item_id) override;
  void on_tray_icon(shell::TrayIconEvent event) override;
  void on_second_instance(std::vector<std::string> args, std::string cwd) override;
  Result<void> setup(std::shared_ptr<shell::ShellHandle> handle) override;

 private:
  App& app_;
  std::vector<std::uint8_t> tray_icon_png_;
};

// The tray of the launcher; fails with "Missing Launcher tray icon" without an icon.
Result<shell::TrayOptions> tray_options(std::vector<std::uint8_t> icon_png);

}  // namespace qm::app
