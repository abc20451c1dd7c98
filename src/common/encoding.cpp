#include "common/encoding.h"

#include <sodium.h>

#include <array>
#include <cstdint>

namespace qm {
namespace {

constexpr std::string_view kInvalidHex = "invalid hexadecimal text";
constexpr std::string_view kInvalidBase64 = "invalid base64 text";
constexpr char kHexDigits[] = "0123456789abcdef";

// The value of each byte as a hexadecimal digit, -1 for none; upper-case letters in their own
// table. A lookup rather than comparisons: digits and letters come in no predictable order.
struct HexTables {
  std::array<std::int8_t, 256> lower{};
  std::array<std::int8_t, 256> any{};
};

constexpr HexTables make_hex_tables() {
  HexTables tables;
  tables.lower.fill(-1);
  tables.any.fill(-1);
  for (int i = 0; i < 10; ++i) {
    tables.lower['0' + i] = tables.any['0' + i] = static_cast<std::int8_t>(i);
  }
  for (int i = 0; i < 6; ++i) {
    tables.lower['a' + i] = tables.any['a' + i] = static_cast<std::int8_t>(10 + i);
    tables.any['A' + i] = static_cast<std::int8_t>(10 + i);
  }
  return tables;
}

constexpr HexTables kHexTables = make_hex_tables();

int hex_value(char c, HexLetters letters) {
  const auto& table = letters == HexLetters::any ? kHexTables.any : kHexTables.lower;
  return table[static_cast<unsigned char>(c)];
}

std::string encode(std::span<const std::uint8_t> bytes, int variant) {
  std::string text(sodium_base64_encoded_len(bytes.size(), variant), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), variant);
  text.pop_back();  // the terminating NUL the C interface writes
  return text;
}

bool in_alphabet(char c, int variant) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  if (variant == sodium_base64_VARIANT_ORIGINAL) return c == '+' || c == '/' || c == '=';
  return c == '-' || c == '_';
}

// libsodium's decoder refuses missing or extra padding and non-zero unused bits, and with no end
// pointer anything left over. Its alphabet check is not enough: libsodium 1.0.18 reads every byte
// from 0x80 up as "/" (or "_"), which would give one byte string two texts, so the alphabet is
// checked here first. Padding characters are left to libsodium, which knows where they may stand.
Result<Bytes> decode(std::string_view text, int variant) {
  for (const char c : text) {
    if (!in_alphabet(c, variant)) return fail(kInvalidBase64);
  }
  Bytes bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                        nullptr, variant) != 0)
    return fail(kInvalidBase64);
  bytes.resize(length);
  return bytes;
}

}  // namespace

namespace encoding_detail {

bool hex_decode_into(std::string_view text, HexLetters letters, std::uint8_t* out) {
  if (text.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = hex_value(text[i], letters);
    const int low = hex_value(text[i + 1], letters);
    if (high < 0 || low < 0) return false;
    out[i / 2] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return true;
}

std::string invalid_hex() { return std::string(kInvalidHex); }

}  // namespace encoding_detail

std::string hex_encode(std::span<const std::uint8_t> bytes) {
  std::string text(bytes.size() * 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    text[2 * i] = kHexDigits[bytes[i] >> 4];
    text[2 * i + 1] = kHexDigits[bytes[i] & 0x0f];
  }
  return text;
}

Result<Bytes> hex_decode(std::string_view text, HexLetters letters) {
  Bytes bytes(text.size() / 2);
  if (!encoding_detail::hex_decode_into(text, letters, bytes.data())) return fail(kInvalidHex);
  return bytes;
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  return encode(bytes, sodium_base64_VARIANT_ORIGINAL);
}

std::string base64url_encode(std::span<const std::uint8_t> bytes) {
  return encode(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
}

Result<Bytes> base64_decode(std::string_view text) {
  return decode(text, sodium_base64_VARIANT_ORIGINAL);
}

Result<Bytes> base64url_decode(std::string_view text) {
  return decode(text, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
}

}  // namespace qm
