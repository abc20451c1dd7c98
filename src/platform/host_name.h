#pragma once

#include <optional>
#include <string>

namespace qm::platform {

// The name this computer goes by on the network (the kernel's node name), as raw bytes; none
// when it cannot be read or is empty.
std::optional<std::string> host_name();

}  // namespace qm::platform
