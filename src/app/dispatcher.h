#pragma once

#include "app/app.h"
#include "shell/api/shell.h"

namespace qm::app {

// The one handler of the command bridge, on the UI thread. True when the name is a command; the
// call is then answered exactly once: synchronous bodies at once, asynchronous ones from the pool.
bool dispatch_command(App& app, shell::Call& call);

}  // namespace qm::app
