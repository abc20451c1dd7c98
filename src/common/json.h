#pragma once

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace qm {

// Nesting bounds. A record of this launcher is at most a handful of levels deep; the bound exists
// because nlohmann's dump, comparison and our own walkers recurse, so a deep document received
// from outside (100,000 nested arrays fit easily in a small body) would overflow the stack.
inline constexpr std::size_t kRecordDepth = 64;
inline constexpr std::size_t kDocumentDepth = 128;  // documents passed through to the page

enum class DuplicateKeys {
  refuse,     // a key repeated inside one object makes the text invalid
  last_wins,  // the last value of a repeated key is kept (the signed manifest's rule)
};

// One step from the top value down to a nested one: a member's key or an array position.
struct JsonStep {
  std::string key;        // in an object
  std::size_t index = 0;  // in an array
  bool in_array = false;
};

// Decides a key repeated inside one object, given the steps from the top value to that object:
// true keeps the last value, false makes the text invalid. For documents whose parts follow
// different rules (a record that refuses repeats around a signed value that keeps the last one).
using RepeatedKeyRule = std::function<bool(std::span<const JsonStep> path, std::string_view key)>;

struct JsonLimits {
  std::size_t max_depth = kRecordDepth;
  // Applies to every object in the text, including values held as dynamic JSON.
  DuplicateKeys duplicates = DuplicateKeys::refuse;
  // When set, decides every repeated key in place of `duplicates`.
  RepeatedKeyRule repeated_key_rule;
};

// The one reader for text that comes from outside the process (network, files, the page).
// Refuses: malformed JSON, invalid UTF-8 (also in strings and keys), lone surrogate escapes,
// numbers beyond the range of a double, nesting deeper than `max_depth` (arrays and objects
// both count; a scalar at the top is depth 0), repeated keys when so configured, and anything
// but white space after the value. A UTF-8 byte order mark before the value is skipped.
// The error text is for the caller's own mapping, not for the player.
Result<nlohmann::json> parse_json(std::string_view text, JsonLimits limits = {});

}  // namespace qm
