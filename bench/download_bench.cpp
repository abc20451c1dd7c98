// Downloads through the update's client from a loopback web server: one 1 GiB object, and
// 1,000 objects of 256 KiB with the four workers. Every object is hashed while it arrives and
// flushed to disk, as in a real run. The objects are made on first use in QM_BENCH_OBJECTS
// (default /tmp/qm-bench-objects) under releases/objects/{sha256}; bench/compare_download.sh
// serves that folder with nginx on QM_BENCH_ORIGIN and fetches the same objects with curl.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "common/config.h"
#include "common/encoding.h"
#include "common/hash.h"
#include "update/base/release_client.h"
#include "update/download/download.h"

namespace {

namespace fs = std::filesystem;
using qm::update::Entry;

constexpr std::size_t kBigSize = std::size_t{1} << 30;
constexpr std::size_t kSmallCount = 1000;
constexpr std::size_t kSmallSize = 256 * 1024;

fs::path objects_root() {
  return qm::bench::folder_from_env("QM_BENCH_OBJECTS", "/tmp/qm-bench-objects");
}

std::string origin() {
  if (const char* named = std::getenv("QM_BENCH_ORIGIN")) return named;
  return "http://127.0.0.1:18080";
}

// Writes an object of `size` random bytes and returns its digest; the list file names it.
std::string write_object(std::mt19937_64& random, std::size_t size) {
  const std::string bytes = qm::bench::random_bytes(random, size);
  const std::string digest = qm::hex_encode(qm::sha256(qm::as_bytes(bytes)));
  const fs::path folder = objects_root() / "releases/objects";
  fs::create_directories(folder);
  std::ofstream(folder / digest, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return digest;
}

// "big.txt" and "small.txt" list the digests; made once.
std::vector<std::string> digests(const std::string& list, std::size_t count, std::size_t size,
                                 std::uint64_t seed) {
  const fs::path file = objects_root() / list;
  std::vector<std::string> out;
  if (std::ifstream in(file); in) {
    for (std::string digest; in >> digest;) out.push_back(digest);
    return out;
  }
  std::mt19937_64 random(seed);
  for (std::size_t i = 0; i < count; ++i) out.push_back(write_object(random, size));
  std::ofstream write(file.string() + ".tmp");
  for (const std::string& digest : out) write << digest << '\n';
  write.close();
  fs::rename(file.string() + ".tmp", file);
  return out;
}

std::vector<Entry> entries(const std::vector<std::string>& list, std::size_t size) {
  std::vector<Entry> out;
  for (const std::string& digest : list) {
    out.push_back({.path = "libraries/" + digest + ".jar",
                   .size = size,
                   .sha256 = digest,
                   .url = origin() + "/releases/objects/" + digest});
  }
  return out;
}

void download(benchmark::State& state, const std::vector<Entry>& list) {
  const fs::path root = fs::temp_directory_path() / "qm-bench-download-root";
  qm::Config config;
  config.backend_base = origin() + "/";
  config.fallback_address = "127.0.0.1:443";
  auto client = qm::update::ReleaseClient::build(config, qm::thread_sleeper());
  if (!client) {
    state.SkipWithError(client.error().c_str());
    return;
  }
  std::uint64_t bytes = 0;
  for (const Entry& entry : list) bytes += entry.size;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(root);
    fs::create_directories(root / ".quelmarin/downloads");
    state.ResumeTiming();
    qm::update::UpdateStatusHandle status;
    auto done = qm::update::download_files(root, *client, list, status,
                                           qm::platform::system_file_operations());
    if (!done) state.SkipWithError(done.error().c_str());
  }
  fs::remove_all(root);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void OneLargeObject(benchmark::State& state) {
  download(state, entries(digests("big.txt", 1, kBigSize, 1), kBigSize));
}
BENCHMARK(OneLargeObject)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void ManySmallObjects(benchmark::State& state) {
  download(state, entries(digests("small.txt", kSmallCount, kSmallSize, 2), kSmallSize));
}
BENCHMARK(ManySmallObjects)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  (void)digests("big.txt", 1, kBigSize, 1);
  (void)digests("small.txt", kSmallCount, kSmallSize, 2);
  if (std::getenv("QM_BENCH_PREPARE_ONLY") != nullptr) return 0;
  qm::network::global_init();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
