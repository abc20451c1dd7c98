#pragma once

#include "common/os_error.h"
#include "platform/file_metadata.h"

struct statx;

namespace qm::platform {

// statx(2) of `path` below the folder descriptor `folder` (AT_FDCWD for the working folder) with
// the AT_* `flags`; an empty path with AT_EMPTY_PATH gives the metadata of `folder` itself.
OsResult<FileMetadata> metadata_at(int folder, const char* path, int flags);

// The metadata a statx(2) call filled in.
FileMetadata metadata_of(const struct statx& info);

}  // namespace qm::platform
