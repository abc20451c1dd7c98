/*
 * Checks that parse_skin_texture_id accepts only an https link to the configured skin host whose
 * path, after normalization, is /texture/ followed by a lowercase hex id. The host comparison
 * ignores case and allows a port. User info, any query or fragment marker (even an empty one), a
 * trailing slash and a different path all refuse the link.
 */
#include <gtest/gtest.h>

#include <string>

#include "profile/skin.h"

namespace qm::profile {
namespace {

constexpr const char* kHost = "skins.test";
// 64 lowercase 'a' characters, a valid lowercase hex id.
const std::string kId(64, 'a');

TEST(SkinLink, AcceptsOnlyHttpsTexturesOnTheSkinHost) {
  const struct {
    std::string link;
    std::string texture_id;  // empty when refused
  } cases[] = {
      {"https://skins.test/texture/" + kId, kId},
      {"https://skins.test:8443/texture/" + std::string(32, '0'), std::string(32, '0')},
      {"https://SKINS.test/texture/" + kId, kId},
      {"https://skins.test/texture/0123456789abcdef0123456789abcdef",
       "0123456789abcdef0123456789abcdef"},
      {"http://skins.test/texture/" + kId, ""},
      {"https://skins.test.evil.example/texture/" + kId, ""},
      {"https://evil.example/texture/" + kId, ""},
      {"https://user@skins.test/texture/" + kId, ""},
      {"https://skins.test/texture/" + kId + "?x=1", ""},
      {"https://skins.test/texture/" + kId + "?", ""},
      {"https://skins.test/texture/" + kId + "#", ""},
      {"https://skins.test/texture/" + std::string(64, 'A'), ""},
      {"https://skins.test/texture/" + std::string(31, 'a'), ""},
      {"https://skins.test/texture/" + std::string(65, 'a'), ""},
      {"https://skins.test/texture/" + std::string(32, 'g'), ""},
      {"https://skins.test/textures/" + kId, ""},
      {"https://skins.test/texture/", ""},
      {"https://skins.test/x/../texture/" + kId, kId},
      {"https://skins.test/texture/" + kId + "/", ""},
      {"not a link", ""},
  };
  for (const auto& c : cases) {
    auto link = parse_skin_texture_id(c.link, kHost);
    // An empty expected id marks a link that must be refused; otherwise the parsed id must equal
    // it exactly.
    if (c.texture_id.empty()) {
      EXPECT_FALSE(link) << c.link;
      continue;
    }
    ASSERT_TRUE(link) << c.link;
    EXPECT_EQ(link->texture_id, c.texture_id);
  }
}

}  // namespace
}  // namespace qm::profile
