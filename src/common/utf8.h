#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

// Appends the UTF-8 form of the code point `cp` (at most U+10FFFF) to `out`.
void append_utf8(std::string& out, std::uint32_t cp);

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Decodes `bytes` the way the web's "UTF-8 decode without BOM" does, replacing each ill-formed
// sequence by U+FFFD, and returns the result as well-formed UTF-8.
std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace qm
