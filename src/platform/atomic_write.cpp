/*
 * Replaces a file by writing a sibling in the target's folder and renaming it over the target,
 * with every change going through a FileOperations. write_temp creates the sibling, fills it and
 * optionally fsyncs it. atomic_write checks the temp name, renames, removes the sibling after a
 * failure when allowed, and with flush syncs the folder last. Each failure carries the failed
 * step, the errno and the path involved.
 */
#include "platform/atomic_write.h"

#include <cerrno>
#include <cstddef>
#include <span>

namespace qm::platform {
namespace {

namespace fs = std::filesystem;

// The step's own name and path, with the errno of the call that failed.
std::unexpected<WriteFailure> failed(WriteStep step, std::string_view operation, int code,
                                     const fs::path& path) {
  return std::unexpected(WriteFailure{step, OsError{operation, code, path.string()}});
}

// Writes the sibling; on failure reports the step and leaves the file for the caller to remove.
WriteResult write_temp(FileOperations& files, const fs::path& temp, std::string_view bytes,
                       const AtomicWriteOptions& options) {
  // Truncation clears whatever a leftover sibling held, so a shorter write leaves no old tail
  // behind.
  const WritableOpen how{.truncate = true, .exclusive = options.exclusive, .mode = options.mode};
  auto file = WritableFile::open(files, temp, how);
  if (!file) return failed(WriteStep::kCreate, "create", file.error().code, temp);
  const auto* data = reinterpret_cast<const std::byte*>(bytes.data());
  if (auto written = file->write_at(0, std::span(data, bytes.size())); !written) {
    return failed(WriteStep::kWrite, "write", written.error().code, temp);
  }
  if (options.flush) {
    if (auto synced = file->sync(); !synced) {
      return failed(WriteStep::kFlush, "fsync", synced.error().code, temp);
    }
  }
  return {};
}

}  // namespace

WriteResult atomic_write(FileOperations& files, const fs::path& target, std::string_view bytes,
                         const AtomicWriteOptions& options) {
  // This check runs before any file call, so a name containing '/' fails as kCreate with EINVAL
  // and nothing on disk changes.
  if (options.temp_name.find('/') != std::string::npos) {
    return failed(WriteStep::kCreate, "create", EINVAL, options.temp_name);
  }
  // The sibling sits in the target's own folder, so the rename stays within one file system. For
  // example, "save.json" with no temp name gives "save.json.next".
  const fs::path temp =
      target.parent_path() /
      (options.temp_name.empty() ? target.filename().string() + ".next" : options.temp_name);
  auto outcome = write_temp(files, temp, bytes, options);
  if (outcome) {
    if (auto renamed = files.rename_replace(temp, target); !renamed) {
      // A failed rename is reported against the sibling's path, not the target's.
      outcome = failed(WriteStep::kRename, "rename", renamed.error().code, temp);
    }
  }
  if (!outcome) {
    // With exclusive set, a create failure means the name was already taken, so that file is left
    // alone. Every other failure, including a failed rename, removes the sibling, and the result
    // of the removal is ignored.
    const bool ours = !(options.exclusive && outcome.error().step == WriteStep::kCreate);
    if (options.remove_temp_on_failure && ours) (void)files.remove_file(temp);
    return outcome;
  }
  if (options.flush) {
    // A bare target such as "x.json" has its folder synced through ".", the working directory.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (auto synced = files.sync_directory(folder); !synced) {
      return failed(WriteStep::kSyncFolder, "sync folder", synced.error().code, folder);
    }
  }
  return {};
}

WriteResult atomic_write(const fs::path& target, std::string_view bytes,
                         const AtomicWriteOptions& options) {
  return atomic_write(system_file_operations(), target, bytes, options);
}

// Only the OsError goes into the text; the failed step is left out.
std::string describe(const WriteFailure& failure) { return qm::describe(failure.error); }

}  // namespace qm::platform
