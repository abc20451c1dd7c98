#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

// One step of the Encoding Standard's UTF-8 decoder over the start of a non-empty `bytes`.
struct Utf8Step {
  char32_t code_point = 0xFFFD;  // U+FFFD when the bytes are ill-formed
  std::size_t length = 1;        // the bytes read: the whole sequence, or the ill-formed part
                                 // (at least 1) that one U+FFFD stands for
  bool valid = false;
};

// Reads the code point at the start of `bytes`: a well-formed sequence (no overlong form,
// surrogate or code point past U+10FFFF), or the longest start of one that breaks off. The one
// UTF-8 decoder of the core; inline because the JSON reader calls it for every non-ASCII byte.
inline Utf8Step next_utf8(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t more = 0;
  char32_t code_point = 0;
  unsigned lower = 0x80;
  unsigned upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    code_point = lead & 0x0F;
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    code_point = lead & 0x07;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    return {};
  }
  for (std::size_t i = 1; i <= more; ++i) {
    if (i == bytes.size()) return {0xFFFD, i, false};
    const auto byte = static_cast<unsigned char>(bytes[i]);
    // The byte that breaks the sequence is not part of it: it starts the next one.
    if (byte < lower || byte > upper) return {0xFFFD, i, false};
    lower = 0x80;
    upper = 0xBF;
    code_point = (code_point << 6) | (byte & 0x3F);
  }
  return {code_point, more + 1, true};
}

// Appends the UTF-8 form of the code point `cp` (at most U+10FFFF) to `out`.
void append_utf8(std::string& out, std::uint32_t cp);

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Decodes `bytes` the way the web's "UTF-8 decode without BOM" does, replacing each ill-formed
// sequence by U+FFFD, and returns the result as well-formed UTF-8.
std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace qm
