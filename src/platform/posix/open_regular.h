#pragma once

#include <string>
#include <string_view>

#include "common/os_error.h"
#include "platform/file.h"

namespace qm::platform {

// open(2) of a file that must be a plain regular file: never through a symbolic link in the last
// step, never waiting on a FIFO or a device (O_NONBLOCK for the open only; the descriptor is
// handed back blocking), anything but a regular file refused ("open regular file", EINVAL).
// `flags` are the access and creation flags; a failed open is reported as `what`.
OsResult<File> open_regular(const std::string& path, int flags, unsigned mode,
                            std::string_view what);

}  // namespace qm::platform
