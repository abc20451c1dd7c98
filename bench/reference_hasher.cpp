// The floor the full check is compared with: a plain program that hashes the same file list with
// the same number of threads, the same 256 KiB reads and the same SHA-256 (OpenSSL's), and does
// nothing else: no path checks, no stamps, no records.
// Usage: reference_hasher LIST THREADS   (paths in LIST, one a line, relative to the current
// folder); prints "files N bytes B ms T".
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kBlock = 256 * 1024;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: reference_hasher LIST THREADS\n");
    return 2;
  }
  std::vector<std::string> paths;
  std::ifstream list(argv[1]);
  for (std::string line; std::getline(list, line);) {
    if (!line.empty()) paths.push_back(line);
  }
  const int threads = std::max(1, std::atoi(argv[2]));
  EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  std::atomic<std::size_t> next{0};
  std::atomic<std::uint64_t> total{0};
  std::atomic<bool> failed{false};

  const auto start = std::chrono::steady_clock::now();
  {
    std::vector<std::jthread> pool;
    for (int t = 0; t < threads; ++t) {
      pool.emplace_back([&] {
        auto block = std::make_unique_for_overwrite<unsigned char[]>(kBlock);
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        std::uint64_t bytes = 0;
        for (std::size_t i = next.fetch_add(1); i < paths.size(); i = next.fetch_add(1)) {
          const int fd = ::open(paths[i].c_str(), O_RDONLY | O_CLOEXEC);
          if (fd < 0) {
            failed = true;
            continue;
          }
          EVP_DigestInit_ex(context, md, nullptr);
          for (;;) {
            const ssize_t n = ::read(fd, block.get(), kBlock);
            if (n <= 0) break;
            EVP_DigestUpdate(context, block.get(), static_cast<std::size_t>(n));
            bytes += static_cast<std::uint64_t>(n);
          }
          unsigned char digest[EVP_MAX_MD_SIZE];
          unsigned int length = 0;
          EVP_DigestFinal_ex(context, digest, &length);
          ::close(fd);
        }
        EVP_MD_CTX_free(context);
        total += bytes;
      });
    }
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  EVP_MD_free(md);
  std::printf("files %zu bytes %llu ms %.1f\n", paths.size(),
              static_cast<unsigned long long>(total.load()), ms);
  return failed ? 1 : 0;
}
