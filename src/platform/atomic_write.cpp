#include "platform/atomic_write.h"

#include <cstddef>
#include <span>

namespace qm::platform {
namespace {

namespace fs = std::filesystem;

std::unexpected<WriteFailure> failed(WriteStep step, std::string_view operation,
                                     std::error_code error, const fs::path& path) {
  return std::unexpected(WriteFailure{step, OsError{operation, error.value(), path.string()}});
}

// Writes the sibling; on failure reports the step and leaves the file for the caller to remove.
WriteResult write_temp(FileOperations& files, const fs::path& temp, std::string_view bytes,
                       const AtomicWriteOptions& options) {
  WritableFile file;
  const WritableOpen how{.truncate = true, .exclusive = options.exclusive, .mode = options.mode};
  if (auto error = WritableFile::open(files, temp, how, file)) {
    return failed(WriteStep::kCreate, "create", error, temp);
  }
  const auto* data = reinterpret_cast<const std::byte*>(bytes.data());
  if (auto error = file.write_at(0, std::span(data, bytes.size()))) {
    return failed(WriteStep::kWrite, "write", error, temp);
  }
  if (options.flush) {
    if (auto error = file.sync()) return failed(WriteStep::kFlush, "fsync", error, temp);
  }
  return {};
}

}  // namespace

WriteResult atomic_write(FileOperations& files, const fs::path& target, std::string_view bytes,
                         const AtomicWriteOptions& options) {
  if (options.temp_name.find('/') != std::string::npos) {
    return failed(WriteStep::kCreate, "create", std::make_error_code(std::errc::invalid_argument),
                  options.temp_name);
  }
  const fs::path temp =
      target.parent_path() /
      (options.temp_name.empty() ? target.filename().string() + ".next" : options.temp_name);
  auto outcome = write_temp(files, temp, bytes, options);
  if (outcome) {
    if (auto error = files.rename_replace(temp, target)) {
      outcome = failed(WriteStep::kRename, "rename", error, temp);
    }
  }
  if (!outcome) {
    const bool ours = !(options.exclusive && outcome.error().step == WriteStep::kCreate);
    if (options.remove_temp_on_failure && ours) (void)files.remove_file(temp);
    return outcome;
  }
  if (options.flush) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (auto error = files.sync_directory(folder)) {
      return failed(WriteStep::kSyncFolder, "sync folder", error, folder);
    }
  }
  return {};
}

WriteResult atomic_write(const fs::path& target, std::string_view bytes,
                         const AtomicWriteOptions& options) {
  return atomic_write(system_file_operations(), target, bytes, options);
}

std::string describe(const WriteFailure& failure) { return qm::describe(failure.error); }

}  // namespace qm::platform
