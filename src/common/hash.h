#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "common/result.h"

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

class File;

// SHA-256 of everything from the file's current position to its end, in 256 KiB reads.
Result<Sha256Digest> sha256_of(File& file);

// SHA-256 of a file's content, read sequentially in large blocks (the file is opened
// close-on-exec and never mapped, so a file truncated meanwhile gives an error, not a crash).
// Error texts are File's ("open /x: No such file or directory", "read: Is a directory").
Result<Sha256Digest> sha256_file(const std::filesystem::path& path);

}  // namespace qm
