#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/clock.h"
#include "common/guarded.h"
#include "common/result.h"
#include "platform/file_metadata.h"
#include "platform/file_operations.h"
#include "update/base/entry.h"
#include "update/base/status.h"

namespace qm::update {

// Nanosecond times need more than 64 bits to be exact for any file time; __extension__ keeps
// the compiler's own 128-bit type out of the pedantic warnings.
__extension__ using Uint128 = unsigned __int128;

// The identity of a file's current state: size, last-write and creation (birth) time in
// nanoseconds since the Unix epoch. Never the change time: linking and renaming change it.
struct Stamp {
  std::uint64_t size = 0;
  Uint128 modified = 0;
  std::optional<Uint128> created;
  bool operator==(const Stamp&) const = default;
};

// What is known of one proven file.
struct Record {
  std::string sha;
  Stamp stamp;
  std::uint64_t verified = 0;  // Unix seconds of the hash that proved it
};

// The records of the index file by release path, for lookups during the check.
using IndexRecords = std::unordered_map<std::string, Record>;

// The proof of one update run: which files it verified, with their stamps. The launch checks the
// files it starts from against it.
struct AssetCache {
  std::string version;
  // Read at the start and never changed while a check runs; the records a check keeps unhashed
  // move from here into verified_records when it ends.
  IndexRecords index_records;
  // By path; the index file sorts them when it is written.
  Guarded<IndexRecords> verified_records;
  bool full_check = false;
  const Clock* clock = &system_clock();
};

// Reads the stamp cache unless `full_check`; any problem gives an empty cache silently.
std::unique_ptr<AssetCache> load_asset_index(const std::filesystem::path& data_root,
                                             bool full_check, const Clock& clock = system_clock());

// Decides for every entry whether the local file can stay; returns the entries to download, in
// list order, or the failure of the lowest-indexed file after all were examined.
Result<std::vector<Entry>> verify_local_files(const std::filesystem::path& data_root,
                                              std::span<const Entry> files,
                                              UpdateStatusHandle& status, std::size_t thread_budget,
                                              AssetCache& cache);

void record_verified_file(AssetCache& cache, const Entry& entry, const Stamp& stamp);
Result<void> confirm_installed_file(AssetCache& cache, const Entry& entry,
                                    const std::filesystem::path& installed);
// The launch's gate: the absolute path of a file this run proved and nothing changed since.
Result<std::filesystem::path> check_verified_file(AssetCache& cache,
                                                  const std::filesystem::path& data_root,
                                                  std::string_view release_path,
                                                  std::optional<std::string_view> sha256);
// Writes the asset-object records of this run; failures are ignored (it is only a cache).
void save_asset_index(AssetCache& cache, const std::filesystem::path& data_root,
                      platform::FileOperations& files);

Result<Stamp> file_stamp(const std::filesystem::path& path);
// The stamp of metadata already taken, by the same rules as file_stamp.
Result<Stamp> stamp_of(const platform::FileMetadata& metadata);
bool is_asset_object_path(std::string_view release_path);
std::uint64_t unix_time_now(const Clock& clock = system_clock());

// The index file's written form and its lenient reader.
std::string serialize_index(const std::map<std::string, Record>& records);
Result<std::map<std::string, Record>> read_index(std::string_view text);
// The index exactly in the form serialize_index writes (no white space, no escapes, numbers in
// plain decimal within 64 bits), read without a JSON tree; nothing for any other text.
std::optional<IndexRecords> read_compact_index(std::string_view text);
// read_compact_index, or read_index for any other text the reader accepts.
Result<IndexRecords> read_index_records(std::string_view text);

}  // namespace qm::update
