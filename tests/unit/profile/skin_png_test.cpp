/*
 * Checks is_valid_skin_png, which looks only at the PNG signature and the header chunk. It accepts
 * 64x32 and 64x64 images no larger than kMaxSkinBytes and refuses other sizes, formats and
 * corrupted header bytes, while ignoring the header chunk's length field.
 */
#include "tests/support/skin_png.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "profile/skin.h"

namespace qm::profile {
namespace {

struct PngCase {
  const char* name;
  std::string bytes;
  bool valid;
};

// Takes the bytes by value, so the shared skin64 image stays intact.
std::string with_byte(std::string bytes, std::size_t offset, char value) {
  bytes[offset] = value;
  return bytes;
}

TEST(SkinPng, AcceptsOnlySkinSizedPngs) {
  const std::string skin64 = test::skin_png(64, 64);
  const PngCase cases[] = {
      {"64x32", test::skin_png(64, 32), true},
      {"64x64", skin64, true},
      {"header only", skin64.substr(0, 24), true},
      {"23 bytes", skin64.substr(0, 23), false},
      {"128x64", test::skin_png(128, 64), false},
      {"64x48", test::skin_png(64, 48), false},
      {"largest", test::skin_png(64, 64, kMaxSkinBytes), true},
      {"one byte too many", test::skin_png(64, 64, kMaxSkinBytes + 1), false},
      {"jpeg", std::string(64, '\0').replace(0, 4, "\xff\xd8\xff\xe0"), false},
      {"bad signature", with_byte(skin64, 1, 'p'), false},
      {"no IHDR", with_byte(skin64, 12, 'i'), false},
      // The chunk length is not looked at.
      {"odd chunk length", with_byte(skin64, 11, 99), true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_skin_png(c.bytes), c.valid) << c.name;
}

}  // namespace
}  // namespace qm::profile
