// The hexadecimal, base64 and UUID decoders: each accepts exactly one text per value (the text
// its encoder writes), and every value the encoders write decodes back to itself.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/encoding.h"
#include "common/uuid.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// Copies the text with each ASCII letter lowered; the cast to unsigned char keeps std::tolower
// defined for bytes above 0x7f. It gives the one spelling a case-blind decoder's input must
// re-encode to.
std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  return out;
}

void check_decoders(std::string_view text) {
  // Re-encoding must give back the input byte for byte, so the default decoder refuses any
  // spelling the encoder would not write.
  if (const auto bytes = qm::hex_decode(text)) QM_FUZZ_CHECK(qm::hex_encode(*bytes) == text);
  // With HexLetters::any both "0A" and "0a" may decode, but each must re-encode to the lowered
  // text.
  if (const auto bytes = qm::hex_decode(text, qm::HexLetters::any)) {
    QM_FUZZ_CHECK(qm::hex_encode(*bytes) == lower(text));
  }
  // Only a 32-byte value can come out, so an accepted text is 64 digits that re-encode to
  // themselves.
  if (const auto key = qm::hex_decode_fixed<32>(text)) QM_FUZZ_CHECK(qm::hex_encode(*key) == text);
  if (const auto bytes = qm::base64_decode(text)) {
    QM_FUZZ_CHECK(qm::base64_encode(*bytes) == text);
  }
  if (const auto bytes = qm::base64url_decode(text)) {
    QM_FUZZ_CHECK(qm::base64url_encode(*bytes) == text);
  }
  if (const auto uuid = qm::parse_uuid(text)) {
    const std::string written = uuid->to_string();
    const auto again = qm::parse_uuid(written);
    QM_FUZZ_CHECK(again.has_value() && *again == *uuid);
    // Every accepted form carries the 32 digits of the written one, in order.
    std::string digits;
    for (char c : lower(text)) {
      if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    }
    std::string written_digits = written;
    std::erase(written_digits, '-');
    QM_FUZZ_CHECK(digits.ends_with(written_digits));
  }
}

// Runs on every input, the empty one included, so all three encoders must round-trip any byte
// sequence.
void check_encoders(std::span<const std::uint8_t> bytes) {
  const auto hex = qm::hex_decode(qm::hex_encode(bytes));
  QM_FUZZ_CHECK(hex.has_value() && std::ranges::equal(*hex, bytes));
  const auto base64 = qm::base64_decode(qm::base64_encode(bytes));
  QM_FUZZ_CHECK(base64.has_value() && std::ranges::equal(*base64, bytes));
  const auto base64url = qm::base64url_decode(qm::base64url_encode(bytes));
  QM_FUZZ_CHECK(base64url.has_value() && std::ranges::equal(*base64url, bytes));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The same bytes serve twice, as text for the decoders and as raw bytes for the encoders.
  check_decoders(qm::fuzz::as_text(data, size));
  check_encoders({data, size});
  return 0;
}
