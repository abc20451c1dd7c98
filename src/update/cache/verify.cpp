#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "platform/file.h"
#include "platform/tree_open.h"
#include "update/base/file_helpers.h"
#include "update/base/messages.h"
#include "update/base/release_path.h"
#include "update/cache/asset_cache.h"

namespace qm::update {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kRecordLifetime = 604800;  // a week; hashed again at least this often
constexpr std::size_t kMaxVerifyThreads = 2;

enum class Outcome { kKeep, kDownload };
using Decision = Result<Outcome>;
// A decision as the check keeps it per file until every thread has ended.
enum class Verdict : std::uint8_t { kKeep, kDownload, kFailed };

// What one file's examination found; the worker records it without taking any shared lock, and
// the records and counts reach the cache and the status once per file or once at the end.
struct Examined {
  std::optional<Record> record;  // a file proven or kept by its stamp
  bool cached = false;
  std::uint64_t verified_bytes = 0;
  // The AssetFolders slot a file was kept through, if any; its record is the index's own, which
  // moves to the verified records once every thread has ended.
  int folder = -1;
};

// Puts a record's node into `verified`, in place of an earlier record of the same path.
void place(IndexRecords& verified, IndexRecords::node_type node) {
  auto placed = verified.insert(std::move(node));
  if (!placed.inserted) placed.position->second = std::move(placed.node.mapped());
}

bool index_keeps(const AssetCache& cache, const Entry& entry, const Stamp& stamp,
                 const Record& record) {
  const std::uint64_t now = unix_time_now(*cache.clock);
  return stamp.size == entry.size && record.sha == entry.sha256 && record.stamp == stamp &&
         record.verified <= now && now - record.verified < kRecordLifetime;
}

// The part of the decision for a managed file that is there with `stamp`: kept by the index,
// or hashed (`matches`) and stamped again (`restamp`) to be sure it did not change meanwhile.
template <class Matches, class Restamp>
Decision decide_present(const Entry& entry, const AssetCache& cache, const Stamp& stamp,
                        Matches matches, Restamp restamp, Examined& examined) {
  if (!cache.full_check && is_asset_object_path(entry.path)) {
    const auto known = cache.index_records.find(entry.path);
    if (known != cache.index_records.end() && index_keeps(cache, entry, stamp, known->second)) {
      examined.record = known->second;
      examined.cached = true;
      return Outcome::kKeep;
    }
  }

  QM_TRY_ASSIGN(same, matches());
  if (stamp.size == entry.size) examined.verified_bytes = entry.size;
  if (!same) return Outcome::kDownload;
  QM_TRY_ASSIGN(again, restamp());
  if (again != stamp) return fail(messages::kChangedDuringCheck);
  examined.record = Record{entry.sha256, stamp, unix_time_now(*cache.clock)};
  return Outcome::kKeep;
}

// The file by its path: the link check of every component, then the existence, the stamp and
// the hash each by name. It decides every case the descriptor walk leaves open, with its texts.
Decision decide_by_path(const fs::path& data_root, const Entry& entry, const AssetCache& cache,
                        Examined& examined) {
  QM_TRY_ASSIGN(path, resolve_managed_path(data_root, entry.path));
  const bool exists = exists_following_links(path);
  // A seed belongs to the player once it is there, whatever it holds.
  if (entry.mode == EntryMode::kSeed && exists) return Outcome::kKeep;
  if (!exists) return Outcome::kDownload;
  QM_TRY_ASSIGN(stamp, file_stamp(path));
  return decide_present(
      entry, cache, stamp, [&] { return check_file_hash(path.string(), entry); },
      [&] { return file_stamp(path); }, examined);
}

// A regular file opened below the data root with no link on the way: its stamps and its hash
// all come from the one descriptor.
Decision decide_opened(platform::OpenedBelow& opened, const Entry& entry, const AssetCache& cache,
                       Examined& examined) {
  if (entry.mode == EntryMode::kSeed) return Outcome::kKeep;
  QM_TRY_ASSIGN(stamp, stamp_of(opened.metadata));
  const auto matches = [&]() -> Result<bool> {
    if (opened.metadata.size != entry.size) return false;
    return check_file_start_hash(opened.file, entry);
  };
  const auto restamp = [&]() -> Result<Stamp> {
    const auto metadata = platform::file_metadata(opened.file);
    if (!metadata) return fail(messages::kCannotStatFile);
    return stamp_of(*metadata);
  };
  return decide_present(entry, cache, stamp, matches, restamp, examined);
}

// The asset folders ("assets/objects/xx", by the two hex digits) below the data root, each
// opened once per check by whichever hashing thread needs it first and by the same link-refusing
// rule as any file: an asset object kept by its stamp then costs one statx of its name inside its
// folder instead of opening the file, taking its stamp and closing it. Once the threads are done,
// each folder must still be the one at its path; a folder swapped meanwhile makes what was kept
// through it fail.
class AssetFolders {
 public:
  static constexpr std::size_t kFolderLength = 17;  // "assets/objects/xx"

  explicit AssetFolders(const platform::File& tree) : tree_(tree) {}

  // The slot of an asset object path (is_asset_object_path holds).
  static std::size_t slot_of(std::string_view path) {
    const auto digit = [](char c) -> std::size_t {
      return c <= '9' ? static_cast<std::size_t>(c - '0') : static_cast<std::size_t>(c - 'a' + 10);
    };
    return digit(path[kFolderLength - 2]) * 16 + digit(path[kFolderLength - 1]);
  }

  // The open folder of `slot`, opened on first use from `path`; null when it cannot be opened.
  const platform::File* folder(std::size_t slot, std::string_view path) {
    Slot& s = slots_[slot];
    std::call_once(s.opened, [&] {
      s.path = path.substr(0, kFolderLength);
      s.folder = platform::open_folder_below(tree_, s.path);
    });
    return s.folder.is_open() ? &s.folder : nullptr;
  }

  // Whether the folder of `slot` is still the one at its path.
  bool still_there(std::size_t slot) const {
    const Slot& s = slots_[slot];
    return platform::is_folder_below(tree_, s.path, s.folder);
  }

 private:
  struct Slot {
    std::once_flag opened;
    platform::File folder;
    std::string path;
  };
  const platform::File& tree_;
  std::array<Slot, 256> slots_;
};

// A managed asset object the index knows, found by its name inside its folder: kept when it is
// a regular file with the recorded stamps. False when that does not decide it; the file is then
// opened and decided as any other.
bool kept_in_folder(AssetFolders& folders, const Entry& entry, const AssetCache& cache,
                    Examined& examined) {
  if (entry.mode != EntryMode::kManaged || !is_asset_object_path(entry.path)) return false;
  const auto known = cache.index_records.find(entry.path);
  if (known == cache.index_records.end()) return false;
  const std::size_t slot = AssetFolders::slot_of(entry.path);
  const platform::File* folder = folders.folder(slot, entry.path);
  if (folder == nullptr) return false;
  const std::string_view name =
      std::string_view(entry.path).substr(AssetFolders::kFolderLength + 1);
  const auto metadata = platform::owned_regular_file_in(*folder, name);
  if (!metadata) return false;
  const auto stamp = stamp_of(*metadata);
  if (!stamp || !index_keeps(cache, entry, *stamp, known->second)) return false;
  examined.cached = true;
  examined.folder = static_cast<int>(slot);
  return true;
}

// `tree` is the data root opened once for the whole check, or null when it could not be opened;
// `folders` are the asset folders below it in a launch run, or null.
Decision decide(const fs::path& data_root, const platform::File* tree, AssetFolders* folders,
                const Entry& entry, const AssetCache& cache, Examined& examined) {
  if (folders != nullptr && kept_in_folder(*folders, entry, cache, examined)) return Outcome::kKeep;
  if (tree != nullptr && has_managed_shape(entry.path)) {
    platform::OpenedBelow opened = platform::open_regular_below(*tree, entry.path);
    if (opened.outcome == platform::BelowOutcome::kMissing) return Outcome::kDownload;
    if (opened.outcome == platform::BelowOutcome::kOpened) {
      return decide_opened(opened, entry, cache, examined);
    }
  }
  return decide_by_path(data_root, entry, cache, examined);
}

}  // namespace

Result<std::vector<Entry>> verify_local_files(const fs::path& data_root,
                                              std::span<const Entry> files,
                                              UpdateStatusHandle& status, std::size_t thread_budget,
                                              AssetCache& cache) {
  // One byte per file; the rare failure's text goes beside it with its index.
  std::vector<Verdict> verdicts(files.size(), Verdict::kFailed);
  std::mutex failures_mutex;
  std::vector<std::pair<std::size_t, std::string>> failures;
  // Sized once, before the hashing threads add to it.
  cache.verified_records.update(
      [&](IndexRecords& verified) { verified.reserve(verified.size() + files.size()); });
  // Opened once for the whole check; without it every file is examined by its path.
  const OsResult<platform::File> tree = platform::open_tree_root(data_root.string());
  const platform::File* tree_file = tree ? &*tree : nullptr;
  // A launch run keeps asset objects through their folders: (slot, index) of each file kept so,
  // whose record is the index's own.
  std::optional<AssetFolders> folders;
  if (!cache.full_check && tree_file != nullptr) folders.emplace(*tree_file);
  std::mutex kept_mutex;
  std::vector<std::pair<std::size_t, std::size_t>> kept_in_folders;
  std::atomic<std::size_t> next{0};
  const auto worker = [&] {
    // Each record's node (its path, digest text and the node itself) is allocated here, on the
    // hashing thread, and only linked into the cache at the end: building 30,000 of them on one
    // thread after the others have ended took a tenth of the check's time on two cores.
    IndexRecords staging;
    std::vector<IndexRecords::node_type> nodes;
    std::vector<std::pair<std::size_t, std::size_t>> kept;
    for (std::size_t i = next.fetch_add(1); i < files.size(); i = next.fetch_add(1)) {
      Decision decision = fail(messages::kCannotStatFile);
      Examined examined;
      try {
        decision =
            decide(data_root, tree_file, folders ? &*folders : nullptr, files[i], cache, examined);
        if (examined.folder >= 0) {
          kept.emplace_back(static_cast<std::size_t>(examined.folder), i);
        } else if (examined.record) {
          nodes.push_back(
              staging.extract(staging.emplace(files[i].path, std::move(*examined.record)).first));
        }
      } catch (const std::exception&) {
        examined = {};
      }
      // Each slot belongs to the one thread that took its index.
      if (decision) {
        verdicts[i] = *decision == Outcome::kKeep ? Verdict::kKeep : Verdict::kDownload;
      } else {
        std::lock_guard lock(failures_mutex);
        failures.emplace_back(i, std::move(decision.error()));
      }
      status.update([&](UpdateStatus& s) {
        ++s.checked_files;
        if (examined.cached) ++s.cached_files;
        s.verified_bytes += examined.verified_bytes;
      });
    }
    if (!kept.empty()) {
      std::lock_guard lock(kept_mutex);
      kept_in_folders.insert(kept_in_folders.end(), kept.begin(), kept.end());
    }
    cache.verified_records.update([&](IndexRecords& verified) {
      for (auto& node : nodes) place(verified, std::move(node));
    });
  };
  const std::size_t threads =
      thread_budget == 0
          ? 1
          : std::min({thread_budget, std::max<std::size_t>(files.size(), 1), kMaxVerifyThreads});
  {
    std::vector<std::jthread> pool;
    pool.reserve(threads);
    for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(worker);
  }
  // Each folder something was kept through must still be the one at its path now that every
  // thread is done; what a swapped folder kept fails.
  std::vector<std::size_t> kept;
  if (folders) {
    std::array<std::optional<bool>, 256> still_there;
    kept.reserve(kept_in_folders.size());
    for (const auto& [slot, i] : kept_in_folders) {
      if (!still_there[slot]) still_there[slot] = folders->still_there(slot);
      if (*still_there[slot]) {
        kept.push_back(i);
      } else {
        verdicts[i] = Verdict::kFailed;
        failures.emplace_back(i, std::string(messages::kChangedDuringCheck));
      }
    }
  }
  // Moving the nodes allocates nothing; copying each record cost three allocations per kept file
  // and as many frees when the index was dropped.
  cache.verified_records.update([&](IndexRecords& verified) {
    for (const std::size_t i : kept) {
      auto node = cache.index_records.extract(files[i].path);
      // A path listed twice moved with its first entry.
      if (!node.empty()) place(verified, std::move(node));
    }
  });

  if (!failures.empty()) {
    return fail(std::ranges::min(failures, {}, &std::pair<std::size_t, std::string>::first).second);
  }
  std::vector<Entry> fetch;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (verdicts[i] == Verdict::kDownload) fetch.push_back(files[i]);
  }
  return fetch;
}

void record_verified_file(AssetCache& cache, const Entry& entry, const Stamp& stamp) {
  const std::uint64_t now = unix_time_now(*cache.clock);
  cache.verified_records.update([&](IndexRecords& verified) {
    verified[entry.path] = Record{entry.sha256, stamp, now};
  });
}

Result<void> confirm_installed_file(AssetCache& cache, const Entry& entry,
                                    const fs::path& installed) {
  QM_TRY_ASSIGN(stamp, file_stamp(installed));
  return cache.verified_records.update([&](IndexRecords& verified) -> Result<void> {
    const auto found = verified.find(entry.path);
    if (found == verified.end()) return fail(messages::kNoInstallRecord);
    Record& record = found->second;
    if (record.stamp.size != stamp.size || record.stamp.modified != stamp.modified) {
      return fail(messages::kChangedDuringInstall);
    }
    record.stamp = stamp;
    return {};
  });
}

Result<fs::path> check_verified_file(AssetCache& cache, const fs::path& data_root,
                                     std::string_view release_path,
                                     std::optional<std::string_view> sha256) {
  QM_TRY_ASSIGN(path, resolve_managed_path(data_root, release_path));
  QM_TRY_ASSIGN(stamp, file_stamp(path));
  return cache.verified_records.update([&](IndexRecords& verified) -> Result<fs::path> {
    const auto found = verified.find(std::string(release_path));
    if (found == verified.end()) return fail(messages::kNotInVerifiedRelease);
    if (found->second.stamp != stamp || (sha256 && found->second.sha != *sha256)) {
      return fail(messages::changed_after_check(release_path));
    }
    return path;
  });
}

}  // namespace qm::update
