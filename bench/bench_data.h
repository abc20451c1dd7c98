#pragma once

// Helpers the benchmark programs share for the data they generate.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

namespace qm::bench {

// The folder named by the environment variable, or `fallback`.
inline std::filesystem::path folder_from_env(const char* variable, const char* fallback) {
  if (const char* named = std::getenv(variable)) return named;
  return fallback;
}

// `size` bytes that do not compress, the same for the same generator state.
inline std::string random_bytes(std::mt19937_64& random, std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    const std::uint64_t word = random();
    std::memcpy(bytes.data() + i, &word, 8);
  }
  return bytes;
}

}  // namespace qm::bench
