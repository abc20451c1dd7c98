#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/os_error.h"
#include "platform/file.h"
#include "platform/file_metadata.h"

namespace qm::platform {

// How a path below an open folder is resolved.
enum class TreeWalk {
  // One openat2 call that refuses any symbolic link and any escape from the folder; one
  // component at a time where the kernel has no openat2.
  kKernel,
  // One openat per component, each refusing a symbolic link.
  kComponents,
};

enum class BelowOutcome {
  kOpened,   // a regular file, open for reading
  kMissing,  // some component does not exist
  kRefused,  // anything else: a link, a folder, a FIFO, an unreadable part, an unusual shape
};

struct OpenedBelow {
  BelowOutcome outcome = BelowOutcome::kRefused;
  File file;              // open for reading when kOpened
  FileMetadata metadata;  // of `file` when kOpened
};

// Opens the folder at `path` as the base of open_regular_below. The last component must not be
// a symbolic link; the ones above it may.
OsResult<File> open_tree_root(const std::string& path);

// Opens the '/'-separated `relative` below `root` for reading when it names a regular file
// reached through no symbolic link and staying inside `root`, and takes its metadata from the
// open descriptor. An empty, absolute or "."/".." component is refused without a system call.
// A FIFO or device under the name never blocks the open.
OpenedBelow open_regular_below(const File& root, std::string_view relative,
                               TreeWalk walk = TreeWalk::kKernel);

// Opens the folder at the '/'-separated `relative` below `root` by the same rules as
// open_regular_below (no symbolic link in any component, the last one included; nothing outside
// `root`), only to name the entries inside it (O_PATH). An empty File on any failure.
File open_folder_below(const File& root, std::string_view relative,
                       TreeWalk walk = TreeWalk::kKernel);

// Whether the folder at `relative` below `root` is, by the rules of open_folder_below, still the
// file system object `folder` refers to.
bool is_folder_below(const File& root, std::string_view relative, const File& folder);

// The metadata of the entry `name` (one plain component) inside `folder` when it is a regular
// file, not a symbolic link (never followed), that this process's user owns and may read: what
// open_regular_below would take from the opened file, in one call and without opening it.
// Nothing in every other case, which the caller then decides by opening the file.
std::optional<FileMetadata> owned_regular_file_in(const File& folder, std::string_view name);

// Whether `path` exists with no symbolic link in any of its components, asked in one call; false
// on any failure, including a kernel without openat2.
bool exists_without_links(const std::string& path);

}  // namespace qm::platform
