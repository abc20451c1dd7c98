#include "common/utf8.h"

#include <cstdint>

namespace qm {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The number of U+FFFD the decoder gives for a broken sequence is part of what a browser shows,
// so each step follows the Encoding Standard's decoder. Returns false on the first error when
// `out` is null.
bool decode(std::string_view bytes, std::string* out) {
  while (!bytes.empty()) {
    const Utf8Step step = next_utf8(bytes);
    if (!step.valid && !out) return false;
    if (out) {
      if (step.valid) {
        append_utf8(*out, step.code_point);
      } else {
        *out += kReplacement;
      }
    }
    bytes.remove_prefix(step.length);
  }
  return true;
}

}  // namespace

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool is_valid_utf8(std::string_view bytes) { return decode(bytes, nullptr); }

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  decode(bytes, &out);
  return out;
}

}  // namespace qm
