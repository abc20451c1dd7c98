#pragma once

#include <memory>

#include "app/app.h"
#include "presence_ipc/worker.h"
#include "server_status/status.h"
#include "shell/api/shell.h"

namespace qm::app {

// What the presence thread reads: the game runtime's snapshots, the data root, the server
// status's player counts and whether the window still stands (asked of the handle, which is safe
// from any thread; the thread never calls the toolkit).
presence_ipc::PresenceContext presence_context(App& app,
                                               std::shared_ptr<shell::ShellHandle> handle);

// The setup hook's step after the tray: starts the thread "Discord presence".
void start_presence(App& app, std::shared_ptr<shell::ShellHandle> handle);

// The status sources of `server_status`: the backend from the configuration, and the trust store
// of the game server's certificate (the system's roots, or the configuration's CA file in tests),
// each read once per process.
server_status::StatusSources status_sources(const Config& config);

}  // namespace qm::app
