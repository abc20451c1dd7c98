#pragma once

#include <filesystem>
#include <string_view>

#include "common/result.h"
#include "update/entry.h"

namespace qm::update {

// Whether the file at `path` holds the entry's content: true, false (missing, other size, other
// digest), or a failure text. A file of another size is not read.
Result<bool> check_file_hash(const std::filesystem::path& path, const Entry& entry);

// Stores `bytes` at `path` crash-safely: a sibling with the extension "next" is written, flushed
// and renamed over the target, then the folder is synced.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace qm::update
