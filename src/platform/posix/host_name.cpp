/*
 * Gives the node name uname reports, or nothing if uname fails or the name is empty.
 */
#include "platform/host_name.h"

#include <sys/utsname.h>

namespace qm::platform {

std::optional<std::string> host_name() {
  utsname names{};
  if (uname(&names) != 0 || names.nodename[0] == '\0') return std::nullopt;
  return std::string(names.nodename);
}

}  // namespace qm::platform
