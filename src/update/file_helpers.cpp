#include "update/file_helpers.h"

<<<<<<< HEAD
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/encoding.h"
#include "common/hash.h"
#include "update/file_ops.h"
=======
#include <fcntl.h>

#include <cerrno>
#include <filesystem>

#include "common/atomic_write.h"
#include "common/encoding.h"
#include "common/file.h"
#include "common/hash.h"
#include "platform/file_metadata.h"
>>>>>>> main
#include "update/messages.h"

namespace qm::update {

<<<<<<< HEAD
namespace fs = std::filesystem;

Result<bool> check_file_hash(const fs::path& path, const Entry& entry) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return false;
    return fail(std::string(msg::kNotRegularFile));
  }
  if (!S_ISREG(info.st_mode)) return fail(std::string(msg::kNotRegularFile));
  if (static_cast<std::uint64_t>(info.st_size) != entry.size) return false;
  // sha256_file reads 256 KiB at a time from a close-on-exec descriptor.
  const auto digest = sha256_file(path);
  if (!digest) {
    if (::access(path.c_str(), R_OK) != 0) return fail(std::string(msg::kCannotReadManaged));
    return fail(std::string(msg::kHashFailed));
  }
  return hex_encode(*digest) == entry.sha256;
}

Result<void> write_file_atomically(const fs::path& path, std::string_view bytes) {
  fs::path sibling = path;
  sibling.replace_extension("next");
  struct stat info {};
  if (::lstat(sibling.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    return fail(std::string(msg::kUnsafeStateTemp));
  }
  {
    file_ops::WritableFile file;
    const auto* data = reinterpret_cast<const std::byte*>(bytes.data());
    if (file_ops::WritableFile::open(sibling, true, file) || file.write_at(0, {data, bytes.size()}) ||
        file.sync()) {
      return fail(std::string(msg::kCannotSaveState));
    }
  }
  if (file_ops::rename_replace(sibling, path)) return fail(std::string(msg::kCannotReplaceState));
  // The rename is durable only once the folder is; a failure here leaves the new content in place.
  (void)file_ops::sync_directory(path.parent_path());
  return {};
=======
Result<bool> check_file_hash(const std::string& path, const Entry& entry) {
  auto metadata = platform::file_metadata(path);
  if (!metadata) return fail(messages::kNotARegularFile);
  if (!*metadata) return false;
  if ((*metadata)->kind != platform::FileKind::kRegular) return fail(messages::kNotARegularFile);
  if ((*metadata)->size != entry.size) return false;

  // O_NOFOLLOW: the path was a regular file a moment ago; a link swapped in since must not make
  // us vouch for whatever it points at.
  File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY));
  if (!file.is_open()) {
    if (errno == ENOENT) return false;
    return fail(messages::kManagedFileUnreadable);
  }
  Result<Sha256Digest> digest = sha256_of(file);
  if (!digest) return fail(messages::kFileCheckFailed);
  return hex_encode(*digest) == entry.sha256;
}

std::string state_temp_path(const std::string& path) {
  return std::filesystem::path(path).replace_extension("next").string();
}

Result<void> write_file_atomically(const std::string& path, std::string_view bytes) {
  const std::string temp = state_temp_path(path);
  auto temp_metadata = platform::file_metadata(temp);
  if (temp_metadata && *temp_metadata) {
    const platform::FileKind kind = (*temp_metadata)->kind;
    if (kind == platform::FileKind::kDirectory || kind == platform::FileKind::kSymlink) {
      return fail(messages::kUnsafeStateTemp);
    }
  }

  const AtomicWriteOptions options{
      .temp_name = std::filesystem::path(temp).filename().string(),
      .flush = true,
      .remove_temp_on_failure = true,
  };
  auto written = atomic_write(path, bytes, options);
  if (written) return {};
  switch (written.error().step) {
    case WriteStep::kCreate:
    case WriteStep::kWrite:
    case WriteStep::kFlush:
      return fail(messages::kStateSaveFailed);
    case WriteStep::kRename:
    case WriteStep::kSyncFolder:
      // After a failed folder sync the new state may not survive a crash; recovery depends on
      // the journal being durable, so this is reported as a failed save.
      break;
  }
  return fail(messages::kStateRenameFailed);
>>>>>>> main
}

}  // namespace qm::update
