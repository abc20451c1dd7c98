#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// Texts of the JSON layer. They are internal: every caller maps a failure to its own player text,
// except the command bridge, which passes a record reader's text on as the reason of an
// invalid argument (hence the familiar "invalid type: ..., expected ..." wording).
namespace qm::json_messages {

inline constexpr std::string_view kTooDeep = "nesting too deep";
inline constexpr std::string_view kMalformedAt = "invalid JSON at byte ";
inline constexpr std::string_view kInvalidUtf8 = "invalid UTF-8 in string";

inline std::string duplicate_field(std::string_view key) {
  return "duplicate field `" + std::string(key) + "`";
}
inline std::string missing_field(std::string_view key) {
  return "missing field `" + std::string(key) + "`";
}

// "unknown field `x`, expected one of `a`, `b`" / "expected `a`" / "there are no fields"
inline std::string unknown_field(std::string_view key, std::span<const std::string_view> fields) {
  std::string text = "unknown field `" + std::string(key) + "`, ";
  if (fields.empty()) return text + "there are no fields";
  text += fields.size() == 1 ? "expected " : "expected one of ";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) text += ", ";
    text += "`" + std::string(fields[i]) + "`";
  }
  return text;
}

// "invalid length 8, expected struct Manifest with 7 elements"
inline std::string invalid_length(std::size_t found, std::string_view expected,
                                  std::size_t wanted) {
  return "invalid length " + std::to_string(found) + ", expected " + std::string(expected) +
         " with " + std::to_string(wanted) + (wanted == 1 ? " element" : " elements");
}

}  // namespace qm::json_messages
