#pragma once

#include <cstddef>
#include <string_view>

namespace qm::account {

// True when every byte is an ASCII letter, digit, '-' or '_' and the length lies in
// [min_length, max_length]. The tokens the backend issues have this form, and nothing else is
// allowed into a header or a link.
bool is_token_text(std::string_view text, std::size_t min_length, std::size_t max_length);

// A registration polling token or a Telegram start value: 32 to 64 such bytes.
bool is_url_safe_token(std::string_view text);

}  // namespace qm::account
