/*
 * Downloads the files of a release in parallel, fetching each distinct SHA-256 digest only once.
 * download_files removes duplicate digests with unique_by_sha256 and publishes the byte total.
 * run_download_workers then starts up to four threads that share one RunState. Each thread claims
 * the next unique entry through an atomic counter, downloads it to a digest-named ".part" file,
 * and counts every list entry with that digest as completed. The first failure sets stop and is
 * the one reported, and the call returns only after all threads have joined.
 */
#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "update/base/messages.h"
#include "update/base/release_path.h"
#include "update/download/download.h"

namespace qm::update {
namespace {

constexpr std::size_t kMaxWorkers = 4;

// What the workers of one download_files call share.
struct RunState {
  std::span<const Entry> list;
  // Pointers into `list`, one per distinct digest, so `list` must outlive the run.
  std::vector<const Entry*> unique;
  platform::FileOperations& files;
  // Next index into `unique` to hand out; fetch_add gives each index to exactly one worker.
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::mutex error_mutex;
  std::optional<std::string> first_error;
};

void record_failure(RunState& run, std::string text) {
  // stop is set before the lock is taken, so other workers stop claiming entries at once; a later
  // failure never replaces the first text.
  run.stop.store(true);
  std::lock_guard lock(run.error_mutex);
  if (!run.first_error) run.first_error = std::move(text);
}

void download_worker(const std::filesystem::path& data_root, const ReleaseClient& client,
                     RunState& run, UpdateStatusHandle& status) {
  // Each worker keeps its own connections alive from one object to the next.
  network::HttpSession session;
  // stop is checked only between files, so a download already under way runs to its own end.
  while (!run.stop.load()) {
    const std::size_t index = run.next.fetch_add(1);
    if (index >= run.unique.size()) return;
    const Entry& entry = *run.unique[index];
    auto part = resolve_managed_path(data_root, ".quelmarin/downloads/" + entry.sha256 + ".part");
    auto done = part ? download_file(client, session, entry, *part, status, run.files)
                     : Result<void>(fail(part.error()));
    if (!done) {
      record_failure(run, std::move(done.error()));
      return;
    }
    // Example: three list entries, two of them sharing a digest. Finishing the shared digest adds
    // 2 to completed_files and the other adds 1, so the count reaches the size of the list.
    const auto sharing = static_cast<std::uint64_t>(
        std::count_if(run.list.begin(), run.list.end(),
                      [&](const Entry& e) { return e.sha256 == entry.sha256; }));
    status.update([&](UpdateStatus& s) { s.completed_files += sharing; });
  }
}

void run_download_workers(const std::filesystem::path& data_root, const ReleaseClient& client,
                          RunState& run, UpdateStatusHandle& status) {
  // No thread starts when there is nothing to fetch; otherwise one thread per unique entry, up to
  // four.
  const std::size_t count = std::min(run.unique.size(), kMaxWorkers);
  // jthread joins on destruction, so this function returns only after every worker has ended,
  // which keeps the by-reference captures valid.
  std::vector<std::jthread> workers;
  workers.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    workers.emplace_back([&] {
      try {
        download_worker(data_root, client, run, status);
      } catch (const std::exception&) {
        record_failure(run, std::string(messages::kNoDownloadServer));
      }
    });
  }
}

}  // namespace

std::vector<const Entry*> unique_by_sha256(std::span<const Entry> list) {
  std::vector<const Entry*> unique;
  std::set<std::string_view> seen;
  for (const Entry& entry : list) {
    // Keeps the first entry of each digest in list order; the set holds views of the entries' own
    // strings.
    if (seen.insert(entry.sha256).second) unique.push_back(&entry);
  }
  return unique;
}

Result<void> download_files(const std::filesystem::path& data_root, const ReleaseClient& client,
                            std::span<const Entry> list, UpdateStatusHandle& status,
                            platform::FileOperations& files) {
  RunState run{.list = list, .unique = unique_by_sha256(list), .files = files};
  std::uint64_t total = 0;
  // Each digest's size is counted once, while completed_files counts every list entry.
  for (const Entry* entry : run.unique) total += entry->size;
  status.update([&](UpdateStatus& s) {
    s.total_bytes = total;
    s.message = messages::kParallelDownload;
  });
  run_download_workers(data_root, client, run, status);
  if (run.first_error) return fail(std::move(*run.first_error));
  return {};
}

}  // namespace qm::update
