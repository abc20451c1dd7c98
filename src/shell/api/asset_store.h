#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qm::shell {

// One file of the built page, stored brotli-compressed inside the program.
struct AssetEntry {
  std::string_view key;           // "/index.html", "/assets/index-abc.js"
  std::string_view content_type;  // chosen when the table is generated
  std::size_t plain_size;
  std::span<const std::uint8_t> stored;  // one brotli stream
};

// The generated table, sorted by key, and the hash sources of the page's script files
// ("'sha256-<base64>'" over the plain bytes).
struct AssetStore {
  std::span<const AssetEntry> entries;
  std::span<const std::string_view> script_hashes;
};

}  // namespace qm::shell
