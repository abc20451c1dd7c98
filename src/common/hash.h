#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace qm {

using Sha256Digest = std::array<std::uint8_t, 32>;
using Md5Digest = std::array<std::uint8_t, 16>;

Sha256Digest sha256(std::span<const std::uint8_t> bytes);
// 64 lower-case hexadecimal digits.
std::string sha256_hex(std::span<const std::uint8_t> bytes);

// MD5 only where a format demands it (name-based UUIDs); never for integrity.
Md5Digest md5(std::span<const std::uint8_t> bytes);

// SHA-256 over data that arrives in pieces, e.g. a download hashed while it streams to disk.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void update(std::span<const std::uint8_t> bytes);
  // The digest of everything given since construction or the last finish(); the hasher then
  // starts over.
  Sha256Digest finish();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace qm
