#include "platform/file_operations.h"

#include <utility>

namespace qm::platform {

std::error_code WritableFile::open(FileOperations& files, const std::filesystem::path& path,
                                   const WritableOpen& how, WritableFile& out) {
  File file;
  if (auto error = files.open_writable(path, how, file)) return error;
  out.files_ = &files;
  out.file_ = std::move(file);
  return {};
}

}  // namespace qm::platform
