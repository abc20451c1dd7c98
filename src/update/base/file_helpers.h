#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/file.h"
#include "platform/file_operations.h"
#include "update/base/entry.h"

namespace qm::update {

// Whether anything is at `path`, a link counting as itself (never followed). A path that cannot
// be examined counts as nothing there.
bool exists_here(const std::filesystem::path& path);

// Whether anything is at `path`, or at the end of the links it leads through; a dangling link or
// a path that cannot be examined counts as nothing there.
bool exists_following_links(const std::filesystem::path& path);

// Whether the file at `path` holds exactly the content `entry` names. A missing file or one of
// another length is no match (the latter without reading it); a folder, link or anything else
// that is not a regular file is an error.
Result<bool> check_file_hash(const std::string& path, const Entry& entry);

// Whether the next `entry.size` bytes of the open file hold the content `entry` names. Nothing
// beyond them is read: the caller stamps the file again afterwards to learn it did not grow.
Result<bool> check_file_start_hash(platform::File& file, const Entry& entry);

// The sibling a state file is written through: the target with its extension replaced by "next"
// (".quelmarin/journal.json" -> ".quelmarin/journal.next").
std::string state_temp_path(const std::string& path);

// Crash-safe write of an update state file (journal, receipt, stamp cache): the bytes go to the
// sibling, which is flushed to the disk and renamed over the target, and the folder is synced.
// A failed write leaves the target untouched. Every change goes through `files`.
Result<void> write_file_atomically(const std::string& path, std::string_view bytes,
                                   platform::FileOperations& files);

}  // namespace qm::update
