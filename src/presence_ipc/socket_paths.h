#pragma once

#include <string>
#include <vector>

#include "platform/environment.h"

namespace qm::presence_ipc {

// Where a running Discord client listens, in the order they are tried: "discord-ipc-0" to "-9" in
// the first non-empty of $XDG_RUNTIME_DIR, $TMPDIR, $TMP and $TEMP (else "/tmp"), then the same
// ten in the sub-folders of the Flatpak and the Snap packages of Discord.
std::vector<std::string> discord_socket_paths(const platform::Environment& env);

}  // namespace qm::presence_ipc
