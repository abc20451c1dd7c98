// Local verification of a synthetic release: every file hashed (the full check of game
// preparation) and the launch's run that keeps unchanged asset objects by their stamps.
// The release lives in QM_BENCH_TREE (default /tmp/qm-bench-tree) and is made on first use:
// 30,000 files, about 2 GiB, most of it in asset objects. bench/compare_verify.sh hashes the same
// files with openssl.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "common/encoding.h"
#include "common/hash.h"
#include "update/cache/asset_cache.h"

namespace {

namespace fs = std::filesystem;
using qm::update::Entry;

// The stamp cache is bounded to 4 MiB, which holds about 17,000 asset-object records: a larger
// set of asset objects would lose the shortcut altogether.
constexpr std::size_t kAssetObjects = 16000;
constexpr std::size_t kJars = 100;
constexpr std::size_t kSmallFiles = 13900;
constexpr std::size_t kThreadBudget = 4;  // the pipeline's cap; the check itself uses two

fs::path tree_root() { return qm::bench::folder_from_env("QM_BENCH_TREE", "/tmp/qm-bench-tree"); }

// Asset objects of 4-256 KiB (mean 130 KiB) like the game's sounds and textures, jars of
// 64-448 KiB, and the many small files of a runtime and of configuration (0.5-4.5 KiB).
std::vector<Entry> generate(const fs::path& root) {
  std::mt19937_64 random(2024);
  std::vector<Entry> entries;
  const auto add = [&](const std::string& path, const std::string& content) {
    const fs::path file = root / path;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
    entries.push_back({.path = path,
                       .size = content.size(),
                       .sha256 = qm::hex_encode(qm::sha256(qm::as_bytes(content)))});
  };
  for (std::size_t i = 0; i < kAssetObjects; ++i) {
    const std::string content = qm::bench::random_bytes(random, 4096 + (random() % (252 * 1024)));
    const std::string name = qm::hex_encode(qm::sha256(qm::as_bytes(content))).substr(0, 40);
    add("assets/objects/" + name.substr(0, 2) + "/" + name, content);
  }
  for (std::size_t i = 0; i < kJars; ++i) {
    const std::string folder = i % 2 == 0 ? "libraries/org/lib" : "instances/alpha/mods";
    add(folder + "/file" + std::to_string(i) + ".jar",
        qm::bench::random_bytes(random, 65536 + (random() % (384 * 1024))));
  }
  for (std::size_t i = 0; i < kSmallFiles; ++i) {
    add("runtime/java-21/lib/part" + std::to_string(i / 500) + "/file" + std::to_string(i),
        qm::bench::random_bytes(random, 512 + (random() % 4096)));
  }
  return entries;
}

// The entry list written beside the tree ("path size sha256" per line), so the comparison
// script hashes exactly these files.
const std::vector<Entry>& release() {
  static const std::vector<Entry> entries = [] {
    const fs::path root = tree_root();
    const fs::path list = root / "entries.tsv";
    std::vector<Entry> read;
    if (std::ifstream in(list); in) {
      Entry entry;
      while (in >> entry.path >> entry.size >> entry.sha256) read.push_back(entry);
      return read;
    }
    read = generate(root);
    fs::create_directories(root / ".quelmarin");
    std::ofstream out(list.string() + ".tmp");
    for (const Entry& entry : read)
      out << entry.path << ' ' << entry.size << ' ' << entry.sha256 << '\n';
    out.close();
    fs::rename(list.string() + ".tmp", list);
    return read;
  }();
  return entries;
}

std::int64_t total_bytes() {
  std::int64_t total = 0;
  for (const Entry& entry : release()) total += static_cast<std::int64_t>(entry.size);
  return total;
}

void verify_once(benchmark::State& state, bool full_check) {
  auto cache = qm::update::load_asset_index(tree_root(), full_check);
  qm::update::UpdateStatusHandle status;
  auto fetch =
      qm::update::verify_local_files(tree_root(), release(), status, kThreadBudget, *cache);
  if (!fetch)
    state.SkipWithError(fetch.error().c_str());
  else if (!fetch->empty())
    state.SkipWithError("the tree differs from its entry list");
  if (!full_check) state.counters["cached_files"] = static_cast<double>(status.get().cached_files);
}

void FullCheck(benchmark::State& state) {
  for (auto _ : state) verify_once(state, true);
  state.SetBytesProcessed(state.iterations() * total_bytes());
  state.counters["files"] = static_cast<double>(release().size());
}
BENCHMARK(FullCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void StampCache(benchmark::State& state) {
  {
    // One full run proves every file and writes the stamp cache the launch then reads.
    auto cache = qm::update::load_asset_index(tree_root(), true);
    qm::update::UpdateStatusHandle status;
    (void)qm::update::verify_local_files(tree_root(), release(), status, kThreadBudget, *cache);
    qm::update::save_asset_index(*cache, tree_root(), qm::platform::system_file_operations());
  }
  for (auto _ : state) verify_once(state, false);
  state.counters["files"] = static_cast<double>(release().size());
}
BENCHMARK(StampCache)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  (void)release();  // makes the tree before anything is timed
  if (std::getenv("QM_BENCH_PREPARE_ONLY") != nullptr) return 0;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
