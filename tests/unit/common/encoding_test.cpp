/*
 * Tests the hex and base64 codecs for exact round trips and strict refusal. Table-driven cases
 * decode hex under either a lower-case-only or an any-case letter rule, decode fixed-length hex
 * for an exact size, and run base64 in its padded standard form and unpadded URL form. Each
 * decoder is expected to accept only the text its own encoder would produce, and refusals are
 * checked against their error text where one is given.
 */
#include "common/encoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qm {
namespace {

// Copies decoded bytes into a std::string so that they compare against literals that may hold NUL
// bytes.
std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(Hex, EncodesLowerCase) {
  // The length is given explicitly so that the leading NUL byte is kept in the input.
  EXPECT_EQ(hex_encode(as_bytes(std::string("\x00\x01\xab\xff", 4))), "0001abff");
  EXPECT_EQ(hex_encode({}), "");
}

struct HexCase {
  std::string text;
  HexLetters letters;
  std::optional<std::string> bytes;  // nullopt: refused
};

class HexDecode : public testing::TestWithParam<HexCase> {};

TEST_P(HexDecode, IsStrict) {
  const HexCase& c = GetParam();
  const auto decoded = hex_decode(c.text, c.letters);
  if (!c.bytes) {
    ASSERT_FALSE(decoded.has_value());
    // Every refusal shares this one message, whatever its cause.
    EXPECT_EQ(decoded.error(), "invalid hexadecimal text");
    return;
  }
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(text_of(*decoded), *c.bytes);
}

// Odd length, a non-hex digit, white space and a 0x prefix are refused even when any letters are
// allowed, and the lower rule refuses upper-case letters.
INSTANTIATE_TEST_SUITE_P(
    Table, HexDecode,
    testing::Values(HexCase{"", HexLetters::lower, ""},
                    HexCase{"00ff7a", HexLetters::lower, std::string("\x00\xff\x7a", 3)},
                    HexCase{"00FF", HexLetters::lower, std::nullopt},
                    HexCase{"00FF", HexLetters::any, std::string("\x00\xff", 2)},
                    HexCase{"abc", HexLetters::any, std::nullopt},
                    HexCase{"0g", HexLetters::any, std::nullopt},
                    HexCase{" 00", HexLetters::any, std::nullopt},
                    HexCase{"0x00", HexLetters::any, std::nullopt}));

TEST(HexDecodeFixed, NeedsExactlyTheLengthInLowerCase) {
  const std::string key(64, 'a');
  const auto decoded = hex_decode_fixed<32>(key);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ((*decoded)[0], 0xaa);
  EXPECT_EQ((*decoded)[31], 0xaa);
  // One digit short or one digit long is refused, and so is a single upper-case letter, so
  // fixed-length decoding takes lower-case hex only.
  EXPECT_FALSE(hex_decode_fixed<32>(std::string(63, 'a')).has_value());
  EXPECT_FALSE(hex_decode_fixed<32>(std::string(65, 'a')).has_value());
  EXPECT_FALSE(hex_decode_fixed<32>(std::string(62, 'a') + "aA").has_value());
  // Empty text fails with the shared hex message rather than with a length message.
  EXPECT_EQ(hex_decode_fixed<32>("").error(), "invalid hexadecimal text");
}

struct Base64Case {
  std::string bytes;
  std::string standard;
  std::string url;
};

class Base64RoundTrip : public testing::TestWithParam<Base64Case> {};

TEST_P(Base64RoundTrip, EncodesAndDecodesBothForms) {
  const Base64Case& c = GetParam();
  EXPECT_EQ(base64_encode(as_bytes(c.bytes)), c.standard);
  EXPECT_EQ(base64url_encode(as_bytes(c.bytes)), c.url);
  // Decoding each encoder's output must give back the original bytes exactly.
  EXPECT_EQ(text_of(base64_decode(c.standard).value()), c.bytes);
  EXPECT_EQ(text_of(base64url_decode(c.url).value()), c.bytes);
}

// RFC 4648 section 10 vectors, plus bytes that use the last two alphabet characters.
INSTANTIATE_TEST_SUITE_P(Table, Base64RoundTrip,
                         testing::Values(Base64Case{"", "", ""}, Base64Case{"f", "Zg==", "Zg"},
                                         Base64Case{"fo", "Zm8=", "Zm8"},
                                         Base64Case{"foo", "Zm9v", "Zm9v"},
                                         Base64Case{"foobar", "Zm9vYmFy", "Zm9vYmFy"},
                                         Base64Case{"\xfb\xff\xbf", "+/+/", "-_-_"}));

TEST(Base64Decode, RefusesEverythingButTheEncodersOwnText) {
  // Each of these is refused: missing or extra padding, non-zero leftover bits as in Zh==, padding
  // in the middle, inner or trailing white space, URL letters and a character outside the
  // alphabet.
  for (const std::string text : {"Zg", "Zg=", "Zg===", "Zh==", "Zg==Zg==", "Zm 9v", "Zm9v\n",
                                 "-_-_", "Z===", "Zm9v=", "*m9v"}) {
    EXPECT_FALSE(base64_decode(text).has_value()) << text;
  }
  EXPECT_EQ(base64_decode("Zg").error(), "invalid base64 text");
}

TEST(Base64urlDecode, RefusesPaddingAndTheStandardAlphabet) {
  // The URL decoder refuses padding, the + and / letters, non-zero leftover bits as in Zh, one or
  // five characters, which leave a group that cannot hold a byte, and trailing space.
  for (const std::string text : {"Zg==", "Zg=", "+/+/", "Zh", "Z", "Zm9vY", "Zm9v "}) {
    EXPECT_FALSE(base64url_decode(text).has_value()) << text;
  }
}

// Bytes from 0x80 up stand for no character of either alphabet; "\xac\x97\xc2\xc2" must not
// decode to the bytes of "////" or "____" (ff ff ff), or two texts would give one byte string.
TEST(Base64Decode, RefusesBytesOutsideTheAlphabet) {
  // The last text is built with an explicit length so that its NUL byte is part of the input and
  // must be refused like the others.
  const std::string texts[] = {"\xac\x97\xc2\xc2", "Zm9\x80", "\xff\xff\xff\xff",
                               "Zg\xbd=", std::string("Zm9\0", 4)};
  for (const std::string& text : texts) {
    EXPECT_FALSE(base64_decode(text).has_value()) << testing::PrintToString(text);
    EXPECT_FALSE(base64url_decode(text).has_value()) << testing::PrintToString(text);
  }
  // These control cases show that all-ones text does decode in each alphabet, so the refusals
  // above come from the out-of-range bytes alone.
  EXPECT_EQ(text_of(base64_decode("////").value()), "\xff\xff\xff");
  EXPECT_EQ(text_of(base64url_decode("____").value()), "\xff\xff\xff");
}

}  // namespace
}  // namespace qm
