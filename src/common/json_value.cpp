/*
 * Builds the messages that strict JSON reads report, and the two simplest strict readers.
 * describe_json names a value by its JSON kind and shows scalars in compact text. invalid_type and
 * invalid_value wrap that into the text a failed Result carries. read_bool and read_string check
 * the kind before extracting, so nothing is converted.
 */
#include "common/json_value.h"

#include "common/json_write.h"

namespace qm {
namespace {

// dump_compact writes invalid UTF-8 as U+FFFD instead of failing, so describing a value never
// fails. A string keeps its quotes, which is why the string case adds no backticks.
std::string dump_scalar(const nlohmann::json& value) { return dump_compact(value); }

}  // namespace

std::string describe_json(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "boolean `" + dump_scalar(value) + "`";
    // Signed and unsigned integers read alike: -1 gives "integer `-1`" and 5 gives "integer `5`".
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + dump_scalar(value) + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + dump_scalar(value) + "`";
    case nlohmann::json::value_t::string:
      return "string " + dump_scalar(value);
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      // This is reached only by nlohmann's remaining kinds, binary and discarded.
      return "value";
  }
}

std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
  return "invalid type: " + describe_json(value) + ", expected " + std::string(expected);
}

std::string invalid_value(const nlohmann::json& value, std::string_view expected) {
  return "invalid value: " + describe_json(value) + ", expected " + std::string(expected);
}

Result<bool> read_bool(const nlohmann::json& value) {
  if (!value.is_boolean()) return fail(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

Result<std::string> read_string(const nlohmann::json& value) {
  if (!value.is_string()) return fail(invalid_type(value, "a string"));
  return value.get_ref<const std::string&>();
}

}  // namespace qm
