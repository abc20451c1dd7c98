/*
 * Turns any standard UUID text into its hyphenated lower-case form by stripping an optional
 * wrapper, collecting the 32 hex digits and putting the hyphens back.
 */
#include "account/uuid_text.h"

#include <cctype>

namespace qm::account {
namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::optional<std::string> lower_hex(std::string_view digits) {
  std::string out;
  for (char c : digits) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

}  // namespace

std::optional<std::string> normalized_uuid(std::string_view text) {
  // 45 is the 9-byte prefix plus 36, and 38 is 36 plus two braces; a 32-digit form in braces
  // matches neither and is refused by the length check below.
  if (text.size() == 45 && equals_ignoring_case(text.substr(0, 9), "urn:uuid:")) {
    text.remove_prefix(9);
  } else if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
    text = text.substr(1, 36);
  }
  std::string digits;
  if (text.size() == 36) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
      // A hyphen must stand at exactly these four positions and nowhere else, so a digit at 8 or a
      // hyphen at 9 refuses the text.
      if (hyphen_place != (text[i] == '-')) return std::nullopt;
      if (!hyphen_place) digits += text[i];
    }
  } else if (text.size() == 32) {
    digits = text;
  } else {
    return std::nullopt;
  }
  auto hex = lower_hex(digits);
  if (!hex) return std::nullopt;
  // The 32 lower-case digits are split 8-4-4-4-12, whichever input form they came from.
  return hex->substr(0, 8) + "-" + hex->substr(8, 4) + "-" + hex->substr(12, 4) + "-" +
         hex->substr(16, 4) + "-" + hex->substr(20);
}

}  // namespace qm::account
