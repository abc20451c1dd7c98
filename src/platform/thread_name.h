#pragma once

#include <string_view>

namespace qm::platform {

// Names the calling thread for debuggers and process listings; a name longer than the system
// allows (15 bytes on Linux) is cut short. Failures are ignored: the name is only a label.
void name_current_thread(std::string_view name);

}  // namespace qm::platform
