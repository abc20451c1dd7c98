#pragma once

#include <cstdint>
#include <filesystem>

#include "common/hash.h"
#include "common/os_error.h"
#include "platform/file.h"

namespace qm::platform {

// SHA-256 of everything from the file's current position to its end, in 256 KiB reads.
OsResult<Sha256Digest> sha256_of(File& file);

// SHA-256 of at most the next `bytes` bytes of the file (fewer when it ends sooner), never
// reading past them. For a file whose size was just taken: a file that fits in one read costs
// one read and no read-ahead advice. Whether it grew meanwhile is the caller's to check.
OsResult<Sha256Digest> sha256_of_first(File& file, std::uint64_t bytes);

// SHA-256 of a file's content, read sequentially in large blocks (the file is opened
// close-on-exec and never mapped, so a file truncated meanwhile gives an error, not a crash).
// Fails with what File reports: "open" for a missing file, "read" for a folder.
OsResult<Sha256Digest> sha256_file(const std::filesystem::path& path);

}  // namespace qm::platform
