/*
 * Checks the character set and length of tokens the backend issues.
 */
#include "account/url_safe_token.h"

namespace qm::account {

bool is_token_text(std::string_view text, std::size_t min_length, std::size_t max_length) {
  // Example: under is_url_safe_token a 31-byte token fails and a 64-byte one passes; bytes above
  // 0x7F match no range and fail.
  if (text.size() < min_length || text.size() > max_length) return false;
  for (char c : text) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool is_url_safe_token(std::string_view text) { return is_token_text(text, 32, 64); }

}  // namespace qm::account
