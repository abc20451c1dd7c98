/*
 * Turns file metadata into a Stamp of size, modification time and optional creation time in
 * nanoseconds since the epoch, refusing directories, symlinks and pre-epoch modification times. It
 * also recognizes asset object paths and reads the clock in whole seconds.
 */
#include <string>

#include "platform/file_metadata.h"
#include "update/base/messages.h"
#include "update/cache/asset_cache.h"

namespace qm::update {
namespace {

// Pre-epoch times give nothing; 2 s and 5 ns give 2000000005.
std::optional<Uint128> nanoseconds(const platform::FileTime& time) {
  if (time.seconds < 0) return std::nullopt;
  return static_cast<Uint128>(time.seconds) * 1000000000u + time.nanoseconds;
}

}  // namespace

Result<Stamp> file_stamp(const std::filesystem::path& path) {
  const auto metadata = platform::file_metadata(path.string());
  // Fails both when the lookup errors and when nothing is at the path.
  if (!metadata || !*metadata) return fail(messages::kCannotStatFile);
  return stamp_of(**metadata);
}

Result<Stamp> stamp_of(const platform::FileMetadata& info) {
  if (info.kind == platform::FileKind::kDirectory || info.kind == platform::FileKind::kSymlink) {
    return fail(messages::kUnsafeManagedFile);
  }
  const auto modified = nanoseconds(info.modified);
  if (!modified) return fail(messages::kBadFileTime);
  Stamp stamp{.size = info.size, .modified = *modified};
  // A pre-epoch creation time leaves `created` empty instead of failing.
  if (info.created) stamp.created = nanoseconds(*info.created);
  return stamp;
}

bool is_asset_object_path(std::string_view path) {
  constexpr std::string_view kPrefix = "assets/objects/";
  if (!path.starts_with(kPrefix)) return false;
  path.remove_prefix(kPrefix.size());
  // What remains must be two folder characters, a slash and a 40-character name; the name must
  // start with the folder characters.
  if (path.size() != 2 + 1 + 40 || path[2] != '/') return false;
  const std::string_view folder = path.substr(0, 2);
  const std::string_view name = path.substr(3);
  // The folder characters need no separate check: the name must begin with them and be all
  // lowercase hex.
  if (!name.starts_with(folder)) return false;
  for (char c : name) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::uint64_t unix_time_now(const Clock& clock) {
  const std::int64_t ms = clock.now_unix_ms();
  // Negative times clamp to 0; 1999 ms gives 1.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms / 1000);
}

}  // namespace qm::update
