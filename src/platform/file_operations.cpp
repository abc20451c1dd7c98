/*
 * Opens a WritableFile through a given FileOperations and keeps its address, so every later write,
 * truncate and sync goes through those same operations.
 */
#include "platform/file_operations.h"

#include <utility>

namespace qm::platform {

OsResult<WritableFile> WritableFile::open(FileOperations& files, const std::filesystem::path& path,
                                          const WritableOpen& how) {
  auto file = files.open_writable(path, how);
  if (!file) return fail(file.error());
  WritableFile opened;
  opened.files_ = &files;
  opened.file_ = std::move(*file);
  return opened;
}

}  // namespace qm::platform
