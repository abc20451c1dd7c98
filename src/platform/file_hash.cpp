#include "platform/file_hash.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <span>

namespace qm::platform {
namespace {

// 256 KiB reads: large enough that the system call cost vanishes next to SHA-NI hashing, small
// enough to stay in L2.
constexpr std::size_t kFileBlock = std::size_t{256} * 1024;

// One block per thread, allocated on first use: hashing thousands of small game files must not
// map and unmap a fresh block each time.
std::span<char> file_block() {
  thread_local std::unique_ptr<char[]> block;
  if (!block) block = std::make_unique_for_overwrite<char[]>(kFileBlock);
  return {block.get(), kFileBlock};
}

// One hasher per thread too: a fresh OpenSSL context per file costs several allocations (and
// their contention between the hashing threads) that a check of thousands of small files feels.
// A hash that stops early leaves the hasher dirty, so each use starts it over when it must.
class ThreadHasher {
 public:
  ThreadHasher() : hasher_(hasher()) {
    if (dirty()) (void)hasher_.finish();
    dirty() = true;
  }
  ThreadHasher(const ThreadHasher&) = delete;
  ThreadHasher& operator=(const ThreadHasher&) = delete;
  ~ThreadHasher() = default;

  void update(std::span<const char> bytes) {
    hasher_.update({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  }
  Sha256Digest finish() {
    Sha256Digest digest = hasher_.finish();
    dirty() = false;
    return digest;
  }

 private:
  static Sha256& hasher() {
    thread_local Sha256 per_thread;
    return per_thread;
  }
  static bool& dirty() {
    thread_local bool started = false;
    return started;
  }
  Sha256& hasher_;
};

OsResult<Sha256Digest> hash_up_to(File& file, std::uint64_t limit) {
  ThreadHasher hasher;
  const std::span<char> block = file_block();
  while (limit > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(limit, block.size()));
    QM_TRY_ASSIGN(got, file.read_some(block.first(want)));
    if (got == 0) break;
    hasher.update(block.first(got));
    limit -= got;
  }
  return hasher.finish();
}

}  // namespace

OsResult<Sha256Digest> sha256_of(File& file) {
  file.advise_sequential();
  return hash_up_to(file, std::numeric_limits<std::uint64_t>::max());
}

OsResult<Sha256Digest> sha256_of_first(File& file, std::uint64_t bytes) {
  if (bytes > kFileBlock) file.advise_sequential();
  return hash_up_to(file, bytes);
}

OsResult<Sha256Digest> sha256_file(const std::filesystem::path& path) {
  QM_TRY_ASSIGN(file, File::open_read(path.string()));
  return sha256_of(file);
}

}  // namespace qm::platform
