#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/url.h"

namespace qm::profile {

// The largest skin picture accepted, in bytes.
inline constexpr std::size_t kMaxSkinBytes = 131072;

struct SkinLink {
  Url url;                 // fetched exactly as parsed
  std::string texture_id;  // 32 to 64 lower-case hexadecimal digits; names the cache file
};

// A skin link the launcher will fetch: https on the skin-texture host (any port), path
// "/texture/<id>", no user info, query or fragment. None for anything else.
std::optional<SkinLink> parse_skin_texture_id(std::string_view text, std::string_view skin_host);

// A PNG of 24 to 131072 bytes whose header says 64 pixels wide and 32 or 64 high.
bool is_valid_skin_png(std::string_view bytes);

}  // namespace qm::profile
