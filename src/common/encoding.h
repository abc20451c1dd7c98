#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace qm {

using Bytes = std::vector<std::uint8_t>;

inline std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Lower-case hexadecimal, two digits per byte.
std::string hex_encode(std::span<const std::uint8_t> bytes);

enum class HexLetters {
  lower,  // only 0-9 a-f: the form this launcher writes and the signed documents require
  any,    // A-F accepted as well
};

// Strict decoding: an even number of hexadecimal digits and nothing else (no prefix, no white
// space).
Result<Bytes> hex_decode(std::string_view text, HexLetters letters = HexLetters::lower);

// Decodes exactly 2*N lower-case hexadecimal digits into N bytes (digests, keys, signatures).
template <std::size_t N>
Result<std::array<std::uint8_t, N>> hex_decode_fixed(std::string_view text);

// Standard base64 (RFC 4648 section 4) with "=" padding.
std::string base64_encode(std::span<const std::uint8_t> bytes);
// URL-safe base64 (RFC 4648 section 5, "-" and "_") without padding.
std::string base64url_encode(std::span<const std::uint8_t> bytes);

// Strict decoding of the same forms: only the form's alphabet, no white space, padding exactly
// as the encoder writes it (required for base64, refused for base64url), and unused bits of the
// last character zero, so each byte string has exactly one accepted text.
Result<Bytes> base64_decode(std::string_view text);
Result<Bytes> base64url_decode(std::string_view text);

namespace encoding_detail {
bool hex_decode_into(std::string_view text, HexLetters letters, std::uint8_t* out);
std::string invalid_hex();
}  // namespace encoding_detail

template <std::size_t N>
Result<std::array<std::uint8_t, N>> hex_decode_fixed(std::string_view text) {
  std::array<std::uint8_t, N> out{};
  if (text.size() != 2 * N ||
      !encoding_detail::hex_decode_into(text, HexLetters::lower, out.data()))
    return fail(encoding_detail::invalid_hex());
  return out;
}

}  // namespace qm
