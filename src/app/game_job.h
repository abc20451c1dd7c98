#pragma once

#include <chrono>
#include <memory>

#include "app/app.h"
#include "game/services.h"
#include "game/status.h"
#include "shell/api/shell.h"

namespace qm::app {

// The end of a launch job as the player sees it: the `game-job` event with the final status to
// every listener, the notice, and the main window hidden after a launch when the settings ask
// for it. Callable from the job's thread.
void end_game_job(const std::shared_ptr<shell::ShellHandle>& shell, const game::GameStatus& status,
                  bool hide_after_launch, std::chrono::milliseconds notice_lifetime);

// The game's services wired to the application's.
game::GameServices game_services(App& app);

}  // namespace qm::app
