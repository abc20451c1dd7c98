#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/os_error.h"
#include "platform/file.h"

namespace qm::platform {

// The path of this process's executable as the kernel knows it (absolute, links resolved). Fails
// when it cannot be read or the file has been deleted or replaced since the process started.
OsResult<std::string> executable_path();

// This process's id.
std::uint32_t current_process_id();

// How many processors this process may run on (its affinity mask); at least 1.
std::size_t usable_processor_count();

// Whether `path` is a regular file (not a link) of this user with one name only: a leftover this
// user's own process made, which may be removed without reaching anything else.
bool is_own_single_link_file(const std::string& path);

}  // namespace qm::platform
