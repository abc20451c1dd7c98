#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/os_error.h"
#include "platform/file.h"

namespace qm::platform {

enum class FileKind { kRegular, kDirectory, kSymlink, kOther };

// A file time as the file system stores it; `seconds` is negative before 1970.
struct FileTime {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;

  bool operator==(const FileTime&) const = default;
};

// Which file a name leads to: two names with the same identity are one file (hard links, or one
// name in two spellings on a case-insensitive folder).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  bool operator==(const FileIdentity&) const = default;
};

struct FileMetadata {
  FileKind kind = FileKind::kOther;
  std::uint64_t size = 0;
  FileTime modified;
  // The creation (birth) time; absent where the file system does not record it (NFS, some FUSE).
  // Never the change time: linking and renaming change that, so a file moved into place would
  // look modified.
  std::optional<FileTime> created;
  FileIdentity identity;
};

// Metadata of the path; by default a symbolic link is reported as a link, never followed. An
// empty optional when nothing exists at the path (with Links::kFollow also for a dangling link).
OsResult<std::optional<FileMetadata>> file_metadata(const std::string& path,
                                                    Links links = Links::kNoFollow);

// Metadata of the file an open descriptor refers to, whatever its name is now.
OsResult<FileMetadata> file_metadata(const File& file);

}  // namespace qm::platform
