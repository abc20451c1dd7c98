/*
 * Reports the end of a launch job to the page, the tray and the main window, and wires the game's
 * services to the application's. The job-end callback keeps its own copy of the shell pointer and
 * the notice lifetime, so it can run on the job's thread.
 */
#include "app/game_job.h"

#include "app/launch_notice.h"
#include "app/messages.h"

namespace qm::app {

void end_game_job(const std::shared_ptr<shell::ShellHandle>& shell, const game::GameStatus& status,
                  bool hide_after_launch, std::chrono::milliseconds notice_lifetime) {
  // A null shell, as captured before setup sets one, skips every step.
  if (!shell) return;
  shell->emit(messages::kGameJobEvent, game::serialize_game_status(status));
  app::show_tray_notice(shell, status, notice_lifetime);
  if (!hide_after_launch || status.state != game::GameState::kRunning) return;
  shell->post([shell] {
    if (shell::WindowController* window = shell->window(messages::kMainWindow)) {
      (void)window->hide();
    }
  });
}

game::GameServices game_services(App& app) {
  game::GameServices services;
  services.config = app.services.config;
  services.env = app.services.env;
  services.system = app.services.system;
  services.credentials = app.services.credentials;
  services.data_root = app.services.data_root;
  services.run_blocking = app.services.spawn_async;
  services.on_job_end = [shell = app.shell, lifetime = app.services.config->notice_lifetime](
                            const game::GameStatus& status, bool hide) {
    end_game_job(shell, status, hide, lifetime);
  };
  return services;
}

}  // namespace qm::app
