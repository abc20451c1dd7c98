#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/os_error.h"
#include "platform/file.h"

namespace qm::platform {

// Reads a file that must be a plain regular file, whole, without ever blocking on it: the open
// does not follow a symbolic link in the last step and does not wait for a writer (a FIFO or a
// device node under a file's name would otherwise stop the reader for good). Fails when the path
// is not a regular file ("open regular file", EINVAL), cannot be read, or holds more than
// `max_bytes` bytes (EFBIG).
OsResult<std::string> read_regular_file(const std::string& path, std::size_t max_bytes);

// Opens for reading the way read_regular_file does.
OsResult<File> open_regular_file(const std::string& path);

// Replaces a regular file's content in place (created when missing, truncated otherwise), never
// through a symbolic link and never waiting on a FIFO or a device under its name. Not atomic: a
// crash can leave the file empty or cut short.
OsResult<void> write_regular_file(const std::string& path, std::string_view bytes,
                                  unsigned mode = 0644);

// Removes a file (never a folder); a symbolic link is removed itself, not its target.
OsResult<void> remove_file(const std::string& path);

}  // namespace qm::platform
