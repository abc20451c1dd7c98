#include "update/base/file_helpers.h"

#include <cerrno>
#include <filesystem>
#include <string_view>

#include "common/encoding.h"
#include "platform/atomic_write.h"
#include "platform/file.h"
#include "platform/file_hash.h"
#include "platform/file_metadata.h"
#include "update/base/messages.h"

namespace qm::update {
namespace {

// The digest against the entry's lower-case hex text, compared in place: the check compares one
// per file and needs no string for it.
bool equals_lower_hex(const Sha256Digest& digest, std::string_view hex) {
  static constexpr std::string_view kDigits = "0123456789abcdef";
  if (hex.size() != digest.size() * 2) return false;
  for (std::size_t i = 0; i < digest.size(); ++i) {
    if (hex[2 * i] != kDigits[digest[i] >> 4] || hex[2 * i + 1] != kDigits[digest[i] & 0xf]) {
      return false;
    }
  }
  return true;
}

Result<bool> matches_entry(const OsResult<Sha256Digest>& digest, const Entry& entry) {
  if (!digest) return fail(messages::kFileCheckFailed);
  return equals_lower_hex(*digest, entry.sha256);
}

}  // namespace

Result<bool> check_file_hash(const std::string& path, const Entry& entry) {
  auto metadata = platform::file_metadata(path);
  if (!metadata) return fail(messages::kNotARegularFile);
  if (!*metadata) return false;
  if ((*metadata)->kind != platform::FileKind::kRegular) return fail(messages::kNotARegularFile);
  if ((*metadata)->size != entry.size) return false;

  // No link followed: the path was a regular file a moment ago; a link swapped in since must not
  // make us vouch for whatever it points at.
  auto file = platform::File::open_read(path, platform::Links::kNoFollow);
  if (!file) {
    if (file.error().code == ENOENT) return false;
    return fail(messages::kManagedFileUnreadable);
  }
  return matches_entry(platform::sha256_of(*file), entry);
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
  // A failed save leaves the sibling for the next save to truncate.
  const platform::AtomicWriteOptions options{
      .temp_name = std::filesystem::path(temp).filename().string(),
      .remove_temp_on_failure = false};
  auto written = platform::atomic_write(files, path, bytes, options);
  if (written) return {};
  switch (written.error().step) {
    case platform::WriteStep::kCreate:
    case platform::WriteStep::kWrite:
    case platform::WriteStep::kFlush:
      return fail(messages::kStateSaveFailed);
    case platform::WriteStep::kRename:
    case platform::WriteStep::kSyncFolder:
      // Recovery depends on the journal being durable, so a failed folder sync is a failed save.
      return fail(messages::kStateRenameFailed);
  }
  return fail(messages::kStateSaveFailed);
}

bool exists_here(const std::filesystem::path& path) {
  auto metadata = platform::file_metadata(path.string(), platform::Links::kNoFollow);
  return metadata && *metadata;
}

bool exists_following_links(const std::filesystem::path& path) {
  auto metadata = platform::file_metadata(path.string(), platform::Links::kFollow);
  return metadata && *metadata;
}

}  // namespace qm::update
