#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/result.h"

// Strict reading of single JSON values into C++ values. Never use nlohmann's get<T>() on outside
// input: it narrows silently (get<std::uint8_t> turns 300 into 44, get<std::uint32_t> turns -1
// into 4294967295, 1.5 into 1 and true into 1).
namespace qm {

// "invalid type: <what the value is>, expected <expected>"
std::string invalid_type(const nlohmann::json& value, std::string_view expected);
// "invalid value: <what the value is>, expected <expected>"
std::string invalid_value(const nlohmann::json& value, std::string_view expected);
// How messages name a value: "null", "boolean `true`", "integer `5`", "floating point `8.0`",
// "string \"x\"", "sequence", "map".
std::string describe_json(const nlohmann::json& value);

Result<bool> read_bool(const nlohmann::json& value);
Result<std::string> read_string(const nlohmann::json& value);

// Reads an integer of type T. Only JSON integers are accepted: floats (even 8.0), strings and
// booleans are refused, and the value must fit T (no negative value for an unsigned T). An
// integer beyond 64 bits reaches us as a float and is refused as such.
template <std::integral T>
requires(!std::same_as<T, bool> &&
         sizeof(T) <= 8) Result<T> read_integer(const nlohmann::json& value);

// Name of T as messages use it: "u8" ... "u64", "i8" ... "i64".
template <std::integral T>
constexpr std::string_view integer_name() {
  constexpr bool is_signed = std::is_signed_v<T>;
  switch (sizeof(T)) {
    case 1:
      return is_signed ? "i8" : "u8";
    case 2:
      return is_signed ? "i16" : "u16";
    case 4:
      return is_signed ? "i32" : "u32";
    default:
      return is_signed ? "i64" : "u64";
  }
}

template <std::integral T>
requires(!std::same_as<T, bool> &&
         sizeof(T) <= 8) Result<T> read_integer(const nlohmann::json& value) {
  constexpr std::string_view name = integer_name<T>();
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
      return fail(invalid_value(value, name));
    return static_cast<T>(number);
  }
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (std::cmp_less(number, std::numeric_limits<T>::min()) ||
        std::cmp_greater(number, std::numeric_limits<T>::max()))
      return fail(invalid_value(value, name));
    return static_cast<T>(number);
  }
  return fail(invalid_type(value, name));
}

// read_as<T>: one strict reader per supported type, so records can say get<std::uint8_t>(...)
// or get<std::vector<std::string>>(...). std::optional<U> reads null as absent.
template <class T>
struct JsonRead;

template <class T>
Result<T> read_as(const nlohmann::json& value) {
  return JsonRead<T>::read(value);
}

template <>
struct JsonRead<bool> {
  static Result<bool> read(const nlohmann::json& value) { return read_bool(value); }
};
template <>
struct JsonRead<std::string> {
  static Result<std::string> read(const nlohmann::json& value) { return read_string(value); }
};
// Any value, kept as it is (a copy).
template <>
struct JsonRead<nlohmann::json> {
  static Result<nlohmann::json> read(const nlohmann::json& value) { return value; }
};
template <std::integral T>
requires(!std::same_as<T, bool>) struct JsonRead<T> {
  static Result<T> read(const nlohmann::json& value) { return read_integer<T>(value); }
};
template <class U>
struct JsonRead<std::optional<U>> {
  static Result<std::optional<U>> read(const nlohmann::json& value) {
    if (value.is_null()) return std::optional<U>();
    QM_TRY_ASSIGN(inner, read_as<U>(value));
    return std::optional<U>(std::move(inner));
  }
};

// Reads a JSON array with `read_element` (const json& -> Result<U>) applied to each element.
template <class Read>
auto read_list(const nlohmann::json& value, Read read_element)
    -> Result<std::vector<typename std::invoke_result_t<Read, const nlohmann::json&>::value_type>> {
  using U = typename std::invoke_result_t<Read, const nlohmann::json&>::value_type;
  if (!value.is_array()) return fail(invalid_type(value, "a sequence"));
  std::vector<U> out;
  out.reserve(value.size());
  for (const auto& element : value) {
    QM_TRY_ASSIGN(item, read_element(element));
    out.push_back(std::move(item));
  }
  return out;
}

template <class U>
struct JsonRead<std::vector<U>> {
  static Result<std::vector<U>> read(const nlohmann::json& value) {
    return read_list(value, [](const nlohmann::json& element) { return read_as<U>(element); });
  }
};

}  // namespace qm
