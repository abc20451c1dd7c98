#pragma once

#include <chrono>
#include <memory>

#include "game/status.h"
#include "shell/api/shell.h"

namespace qm::app {

// The notice for the state a launch job ended in; an error notice for "FAILED".
shell::Notice notice_for(const game::GameStatus& status, std::chrono::milliseconds lifetime);

// Shows the notice unless the window `main` has the keyboard focus (a failed focus query counts
// as not focused). Callable from any thread: the focus check and the notice run on the UI thread,
// and the notice is closed after `lifetime` by a main-loop timer, never by a thread of its own.
void show_tray_notice(std::shared_ptr<shell::ShellHandle> shell, const game::GameStatus& status,
                      std::chrono::milliseconds lifetime);

}  // namespace qm::app
