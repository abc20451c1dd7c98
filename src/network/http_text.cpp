/*
 * Provides ASCII-only helpers for header text: lower-casing, case-blind comparison, and trimming
 * of spaces and tabs. Only the bytes A to Z are ever changed, so UTF-8 passes through as it is.
 */
#include "network/http_text.h"

#include <algorithm>

namespace qm::network {
namespace {

char lower_char(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), lower_char);
  return out;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  // Texts of different lengths never compare equal.
  return std::ranges::equal(a, b, [](char x, char y) { return lower_char(x) == lower_char(y); });
}

// Returns a view into the caller's text, which must outlive it. For example, "\t a \t" becomes
// "a".
std::string_view trim_ows(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace qm::network
