#include "update/base/file_helpers.h"

#include <fcntl.h>

#include <cerrno>
#include <filesystem>

#include "common/encoding.h"
#include "platform/file.h"
#include "platform/file_hash.h"
#include "platform/file_metadata.h"
#include "update/base/messages.h"

namespace qm::update {
namespace {

Result<bool> matches_entry(const Result<Sha256Digest>& digest, const Entry& entry) {
  if (!digest) return fail(messages::kFileCheckFailed);
  return hex_encode(*digest) == entry.sha256;
}

}  // namespace

Result<bool> check_file_hash(const std::string& path, const Entry& entry) {
  auto metadata = platform::file_metadata(path);
  if (!metadata) return fail(messages::kNotARegularFile);
  if (!*metadata) return false;
  if ((*metadata)->kind != platform::FileKind::kRegular) return fail(messages::kNotARegularFile);
  if ((*metadata)->size != entry.size) return false;

  // O_NOFOLLOW: the path was a regular file a moment ago; a link swapped in since must not make
  // us vouch for whatever it points at.
  platform::File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY));
  if (!file.is_open()) {
    if (errno == ENOENT) return false;
    return fail(messages::kManagedFileUnreadable);
  }
  return matches_entry(platform::sha256_of(file), entry);
}

Result<bool> check_file_start_hash(platform::File& file, const Entry& entry) {
  return matches_entry(platform::sha256_of_first(file, entry.size), entry);
}

std::string state_temp_path(const std::string& path) {
  return std::filesystem::path(path).replace_extension("next").string();
}

Result<void> write_file_atomically(const std::string& path, std::string_view bytes,
                                   platform::FileOperations& files) {
  const std::string temp = state_temp_path(path);
  auto temp_metadata = platform::file_metadata(temp);
  if (temp_metadata && *temp_metadata) {
    const platform::FileKind kind = (*temp_metadata)->kind;
    if (kind == platform::FileKind::kDirectory || kind == platform::FileKind::kSymlink) {
      return fail(messages::kUnsafeStateTemp);
    }
  }
  {
    platform::WritableFile file;
    const auto* data = reinterpret_cast<const std::byte*>(bytes.data());
    if (platform::WritableFile::open(files, temp, true, file) ||
        file.write_at(0, {data, bytes.size()}) || file.sync()) {
      return fail(messages::kStateSaveFailed);
    }
  }
  if (files.rename_replace(temp, path)) return fail(messages::kStateRenameFailed);
  // Recovery depends on the journal being durable, so a failed folder sync is a failed save.
  if (files.sync_directory(std::filesystem::path(path).parent_path())) {
    return fail(messages::kStateRenameFailed);
  }
  return {};
}

}  // namespace qm::update
