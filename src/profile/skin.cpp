/*
 * Checks skin links and pictures without fetching anything. A link must be https on the given
 * host, with path "/texture/" followed by a 32 to 64 character lower-case hex id. A picture is
 * judged only by its PNG signature and by the width and height in its IHDR header.
 */
#include "profile/skin.h"

#include <cstdint>

namespace qm::profile {
namespace {

constexpr std::string_view kTexturePrefix = "/texture/";
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

bool is_texture_id(std::string_view id) {
  if (id.size() < 32 || id.size() > 64) return false;
  for (char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The caller must keep offset + 4 within bytes; is_valid_skin_png does so by requiring 24 bytes
// before reading offsets 16 and 20.
std::uint32_t big_endian_at(std::string_view bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
  }
  return value;
}

}  // namespace

std::optional<SkinLink> parse_skin_texture_id(std::string_view text, std::string_view skin_host) {
  auto url = parse_url(text);
  if (!url) return std::nullopt;
  if (url->path.size() < kTexturePrefix.size() || !url->path.starts_with(kTexturePrefix)) {
    return std::nullopt;
  }
  if (url->scheme != "https" || url->host != skin_host) return std::nullopt;
  if (!url->username.empty() || !url->password.empty() || url->query || url->fragment) {
    return std::nullopt;
  }
  // For example, path "/texture/" plus 40 lower-case hex digits gives those digits as id;
  // upper-case hex or a trailing slash fails is_texture_id.
  std::string id = url->path.substr(kTexturePrefix.size());
  if (!is_texture_id(id)) return std::nullopt;
  return SkinLink{std::move(*url), std::move(id)};
}

bool is_valid_skin_png(std::string_view bytes) {
  if (bytes.size() < 24 || bytes.size() > kMaxSkinBytes) return false;
  // In a PNG the IHDR chunk type sits at bytes 12 to 15, with width and height as big-endian words
  // at 16 and 20. A 64x32 or 64x64 image passes; 128x128 fails.
  if (!bytes.starts_with(kPngSignature) || bytes.substr(12, 4) != "IHDR") return false;
  std::uint32_t height = big_endian_at(bytes, 20);
  return big_endian_at(bytes, 16) == 64 && (height == 32 || height == 64);
}

}  // namespace qm::profile
