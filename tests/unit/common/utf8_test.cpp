#include "common/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

constexpr char kFffd[] = "\xEF\xBF\xBD";

// What a browser shows for each input: one U+FFFD for every ill-formed part, the byte that broke
// a sequence read again as the start of the next one.
TEST(Utf8, DecodesBrokenSequencesAsBrowsersDo) {
  struct Case {
    std::string bytes;
    std::string shown;
  };
  const std::string f = kFffd;
  const Case cases[] = {
      {"a\xD0\x81z", "a\xD0\x81z"},              // Ё
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // U+1F600
      {"\x80", f},                               // a lone continuation byte
      {"\xC0\xAF", f + f},                       // an overlong lead is no lead at all
      {"\xE0\x80\x80", f + f + f},               // overlong three-byte form
      {"\xED\xA0\x80", f + f + f},               // a surrogate
      {"\xF4\x90\x80\x80", f + f + f + f},       // past U+10FFFF
      {"\xE2\x82", f},                           // cut off by the end
      {std::string("\xE2\x82") + "A", f + "A"},  // broken by an ASCII byte
      {std::string("\xF0\x9F\x98") + "\xD0\x81", f + "\xD0\x81"},  // broken by the next lead
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_utf8_lossy(c.bytes), c.shown) << testing::PrintToString(c.bytes);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.shown) << testing::PrintToString(c.bytes);
  }
}

TEST(Utf8, StepsOverOneCodePoint) {
  EXPECT_EQ(next_utf8("\xD0\x81z").code_point, U'Ё');
  EXPECT_EQ(next_utf8("\xD0\x81z").length, 2U);
  EXPECT_EQ(next_utf8("\xE3\x80\x80").code_point, U'\u3000');
  const Utf8Step broken = next_utf8("\xF0\x9F\x98z");
  EXPECT_FALSE(broken.valid);
  EXPECT_EQ(broken.code_point, U'\uFFFD');
  EXPECT_EQ(broken.length, 3U);
}

}  // namespace
}  // namespace qm
