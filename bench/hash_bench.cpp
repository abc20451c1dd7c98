// SHA-256 throughput of the file check every game file goes through. The file is named by
// QM_BENCH_FILE (bench/compare_hash.sh makes a 1 GiB one and runs the same file through openssl
// and sha256sum); without it a 256 MiB file is made in the temp folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "update/base/file_helpers.h"

namespace {

std::string bench_file() {
  if (const char* named = std::getenv("QM_BENCH_FILE")) return named;
  const std::string path = std::filesystem::temp_directory_path() / "qm-hash-bench-256m.bin";
  constexpr std::size_t kSize = 256u << 20;
  std::error_code ignored;
  if (std::filesystem::file_size(path, ignored) != kSize) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::mt19937_64 random(42);
    std::string block(1 << 20, '\0');
    for (std::size_t done = 0; done < kSize; done += block.size()) {
      for (char& c : block) c = static_cast<char>(random());
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  return path;
}

void CheckFileHash(benchmark::State& state) {
  const std::string path = bench_file();
  const qm::update::Entry entry{.path = "bench.bin",
                                .size = std::filesystem::file_size(path),
                                .sha256 = std::string(64, '0')};
  for (auto _ : state) {
    auto result = qm::update::check_file_hash(path, entry);
    if (!result) state.SkipWithError(result.error().c_str());
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * entry.size));
}
// CPU time of the hashing thread (reads included), as `openssl speed` counts its own.
BENCHMARK(CheckFileHash)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
