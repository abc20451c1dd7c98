#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "common/result.h"

namespace qm {

// Compact text (no white space). Records with a declared key order are built as
// nlohmann::ordered_json; plain nlohmann::json writes its keys sorted. Text that is not valid
// UTF-8 (a Linux path may be anything) is written with U+FFFD in its place instead of failing.
std::string dump_compact(const nlohmann::ordered_json& value);
std::string dump_compact(const nlohmann::json& value);

// Compact text with every non-ASCII character escaped as \uXXXX, for embedding in JavaScript
// source: U+2028 and U+2029 end a line in older JavaScript and must never appear raw.
std::string dump_for_script(const nlohmann::ordered_json& value);
std::string dump_for_script(const nlohmann::json& value);

// The canonical text that release signatures cover: compact, object keys in ascending order of
// their UTF-8 bytes, arrays in order, strings with only '"', '\', and characters below U+0020
// escaped (\b \t \n \f \r by name, others as \u00xx in lower case; DEL, '/' and non-ASCII as
// themselves), integers in plain decimal, other numbers as the shortest text that reads back as
// the same double. A string that is not valid UTF-8 cannot be written and fails. The writer
// recurses: give it values from parse_json (nesting bounded) or built in code.
Result<std::string> canonical_json(const nlohmann::json& value);

}  // namespace qm
