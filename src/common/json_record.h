#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/json_value.h"
#include "common/result.h"

namespace qm {

enum class UnknownKeys { refuse, skip };

namespace json_detail {
template <class T>
inline constexpr bool is_optional = false;
template <class U>
inline constexpr bool is_optional<std::optional<U>> = true;
}  // namespace json_detail

// The shape of one record as it may appear in JSON. Declare it once next to the record:
//
//   inline constexpr std::string_view kEntryFields[] = {"path", "size", "sha256", "url", "mode"};
//   inline constexpr RecordShape kEntryShape{"struct Entry", kEntryFields, /*positional=*/true};
struct RecordShape {
  std::string_view expected;                 // how messages name it: "struct Settings"
  std::span<const std::string_view> fields;  // the declared order
  bool positional = false;  // also accept an array of exactly the declared fields, in order
  UnknownKeys unknown = UnknownKeys::refuse;
};

// Reads one record with a sticky first error, so that a record reads as one expression:
//
//   Result<Entry> read_entry(const nlohmann::json& value) {
//     RecordReader r(value, kEntryShape);
//     Entry entry{.path = r.get<std::string>("path"), .size = r.get<std::uint64_t>("size"), ...};
//     return r.finish(std::move(entry));
//   }
//
// The shape (object or positional array, unknown keys) is checked on construction. Each getter
// then reads one declared field; after the first failure every getter returns a default value
// and the failure is kept, so the reader's result must be taken with finish() (or ok()/error()).
// Getters run in the order written, so the first failing field is the one reported.
//
// Presence: get<T> needs the field (null is a value, refused unless T reads null);
// get<std::optional<U>> takes a missing field or null as absent; get_or takes a missing field as
// the fallback and still refuses null. In positional form every field is present by construction.
//
// Repeated keys are the parser's business (parse_json with DuplicateKeys::refuse): a parsed value
// can no longer show them.
class RecordReader {
 public:
  RecordReader(const nlohmann::json& value, const RecordShape& shape);

  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  template <class T>
  T get(std::string_view field) {
    return get_with(field, [](const nlohmann::json& value) { return read_as<T>(value); });
  }

  template <class T>
  T get_or(std::string_view field, T fallback) {
    if (!error_.empty()) return T{};
    if (slot(field) == nullptr) return fallback;
    return get<T>(field);
  }

  // Reads the field with `read` (const json& -> Result<T>), e.g. a nested record's reader.
  // When `read` yields an optional, a missing field counts as absent as well.
  template <class Read>
  auto get_with(std::string_view field, Read read) {
    using T = typename std::invoke_result_t<Read, const nlohmann::json&>::value_type;
    const nlohmann::json* value = slot(field);
    if (!error_.empty()) return T{};
    if (value == nullptr) {
      if constexpr (json_detail::is_optional<T>) return T{};
      fail_with(missing(field));
      return T{};
    }
    return take(read(*value));
  }

  // Reads the field as an array whose elements `read` turns into values.
  template <class Read>
  auto list(std::string_view field, Read read) {
    return get_with(field, [&read](const nlohmann::json& value) { return read_list(value, read); });
  }

  // The field's JSON value, or nullptr when it is missing (or an earlier step failed).
  const nlohmann::json* find(std::string_view field);

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // Records a failure of the caller's own rules (the first failure is kept).
  void fail_with(std::string text);

  template <class T>
  [[nodiscard]] Result<T> finish(T value) {
    if (!error_.empty()) return fail(error_);
    return value;
  }

 private:
  template <class T>
  T take(Result<T> result) {
    if (result) return std::move(*result);
    fail_with(std::move(result.error()));
    return T{};
  }

  const nlohmann::json* slot(std::string_view field);
  static std::string missing(std::string_view field);

  RecordShape shape_;
  std::vector<const nlohmann::json*> slots_;  // per declared field; nullptr when missing
  std::string error_;
};

}  // namespace qm
