/*
 * Parses and produces UUIDs as 16 bytes. parse_uuid picks the text form by length and framing: 32
 * characters go straight to from_hex, while a braced or "urn:uuid:" text has its frame stripped
 * and the 36-character rest goes to from_hyphenated. from_hyphenated checks the hyphens and hands
 * the 32 digits to from_hex. random_uuid and name_uuid_from_bytes both pass their 16 bytes through
 * stamped, so every generated UUID carries its version and variant bits.
 */
#include "common/uuid.h"

#include "common/encoding.h"
#include "common/hash.h"
#include "common/sodium.h"

namespace qm {
namespace {

constexpr std::string_view kInvalidUuid = "invalid UUID";
constexpr std::string_view kUrnPrefix = "urn:uuid:";

// Sets the version nibble and the RFC 4122 variant bits.
Uuid stamped(std::array<std::uint8_t, 16> bytes, std::uint8_t version) {
  // Example: version 4 with byte 6 = 0xA3 gives 0x03 | 0x40 = 0x43, so the first digit of the
  // third group reads "4".
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | (version << 4));
  // Keeps the low six bits and sets the top two to binary 10, so byte 8 always lies in 0x80..0xBF
  // (first digit of the fourth group 8, 9, a or b).
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
  return Uuid{bytes};
}

Result<Uuid> from_hex(std::string_view digits) {
  Uuid uuid;
  // The length is checked first so that exactly 16 bytes are decoded into the array.
  if (digits.size() != 32 ||
      !encoding_detail::hex_decode_into(digits, HexLetters::any, uuid.bytes.data()))
    return fail(kInvalidUuid);
  return uuid;
}

Result<Uuid> from_hyphenated(std::string_view text) {
  if (text.size() != 36) return fail(kInvalidUuid);
  std::string digits;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // These are the hyphens of the 8-4-4-4-12 grouping; a hyphen anywhere else, or a digit in one
    // of these places, fails.
    const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen_place != (text[i] == '-')) return fail(kInvalidUuid);
    if (!hyphen_place) digits += text[i];
  }
  return from_hex(digits);
}

// The prefix's letters count in either case, as URN schemes and namespace ids do.
bool has_urn_prefix(std::string_view text) {
  if (text.size() < kUrnPrefix.size()) return false;
  for (std::size_t i = 0; i < kUrnPrefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kUrnPrefix[i]) return false;
  }
  return true;
}

}  // namespace

std::string Uuid::to_string() const {
  // Cuts the 32 digits at 8, 12, 16 and 20.
  const std::string hex = hex_encode(bytes);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20);
}

Result<Uuid> parse_uuid(std::string_view text) {
  if (text.size() == 32) return from_hex(text);
  if (text.size() == 38 && text.front() == '{' && text.back() == '}')
    return from_hyphenated(text.substr(1, 36));
  // The prefix is 9 characters, so only a 45-character URN can pass the 36-character check that
  // follows.
  if (has_urn_prefix(text)) return from_hyphenated(text.substr(kUrnPrefix.size()));
  // Everything else, the plain hyphenated form included, must be exactly 36 characters.
  return from_hyphenated(text);
}

Uuid random_uuid() {
  std::array<std::uint8_t, 16> bytes{};
  random_bytes(bytes);
  return stamped(bytes, 4);
}

// The 16-byte MD5 digest becomes the UUID, with only the version and variant bits overwritten.
Uuid name_uuid_from_bytes(std::span<const std::uint8_t> name) { return stamped(md5(name), 3); }

}  // namespace qm
