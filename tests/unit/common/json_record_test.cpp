/*
 * Tests RecordReader, which reads a JSON value into a struct against a RecordShape that lists the
 * fields in order. A reader is built on the value, each field is taken with get, get_or or list,
 * and finish hands back either the struct or the first error recorded; fail_with adds a record's
 * own check. A positional shape takes either an object with keys in any order or an array in field
 * order, while the lenient shape skips unknown keys but takes objects only. The tables check the
 * exact error text for wrong forms, unknown, missing and repeated keys, wrong types and integer
 * ranges.
 */
#include "common/json_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"

namespace qm {
namespace {

// A record shaped like the launcher's own: required fields of several types, an optional one,
// one with a default, and a nested list of records.
struct Part {
  std::string path;
  std::uint32_t size = 0;
  bool operator==(const Part&) const = default;
};

struct Sample {
  std::string name;
  std::uint8_t level = 0;
  std::optional<std::string> note;
  bool enabled = true;
  std::vector<Part> parts;
  bool operator==(const Sample&) const = default;
};

constexpr std::string_view kPartFields[] = {"path", "size"};
// The field order is the order a positional array must follow, and the quoted name is what error
// texts show.
constexpr RecordShape kPartShape{"struct Part", kPartFields, /*positional=*/true};

constexpr std::string_view kSampleFields[] = {"name", "level", "note", "enabled", "parts"};
constexpr RecordShape kSampleShape{"struct Sample", kSampleFields, /*positional=*/true};
// Not positional, with unknown keys skipped: extra keys are ignored but arrays are refused, as a
// test below shows.
constexpr RecordShape kLenientSampleShape{"struct Sample", kSampleFields, false, UnknownKeys::skip};

Result<Part> read_part(const nlohmann::json& value) {
  RecordReader r(value, kPartShape);
  // Designated initializers are evaluated in declaration order, so fields are read in that order,
  // and that order decides which failure is reported.
  Part part{.path = r.get<std::string>("path"), .size = r.get<std::uint32_t>("size")};
  // finish gives the first recorded error if any get failed, otherwise the part.
  return r.finish(std::move(part));
}

Result<Sample> read_sample_with(const nlohmann::json& value, const RecordShape& shape) {
  RecordReader r(value, shape);
  // note takes null or absence as nullopt, enabled falls back to true only when the key is absent
  // and still refuses null, and parts reads each element with read_part.
  Sample sample{
      .name = r.get<std::string>("name"),
      .level = r.get<std::uint8_t>("level"),
      .note = r.get<std::optional<std::string>>("note"),
      .enabled = r.get_or<bool>("enabled", true),
      .parts = r.list("parts", read_part),
  };
  // The own check runs only if every field was read, so a type error is reported ahead of it; a
  // level of 11 fails the check and 10 passes.
  if (r.ok() && sample.level > 10) r.fail_with("level above 10");
  return r.finish(std::move(sample));
}

Result<Sample> read_sample(const nlohmann::json& value) {
  return read_sample_with(value, kSampleShape);
}

Result<Sample> read_sample_text(const std::string& text) {
  // Parsing runs first with default limits, so a repeated key is refused by parse_json, which is
  // where the table's duplicate field message comes from.
  QM_TRY_ASSIGN(value, parse_json(text));
  return read_sample(value);
}

// The part size is the u32 maximum, so every accepting case also checks the top of that range.
const Sample kExpected{"a", 3, std::nullopt, true, {{"x", 4294967295u}}};

struct RecordCase {
  std::string name;
  std::string text;
  std::string error;  // empty: reads as kExpected
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class ReadRecord : public testing::TestWithParam<RecordCase> {};

TEST_P(ReadRecord, ReadsOrRefusesWithItsText) {
  const RecordCase& c = GetParam();
  const auto sample = read_sample_text(c.text);
  if (c.error.empty()) {
    ASSERT_TRUE(sample.has_value()) << sample.error();
    EXPECT_EQ(*sample, kExpected);
  } else {
    ASSERT_FALSE(sample.has_value());
    EXPECT_EQ(sample.error(), c.error);
  }
}

// Length errors give the array length seen against the shape's field count, including for nested
// parts. Objects may list keys in any order, and nested parts may be given as arrays inside an
// object.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadRecord,
    testing::Values(
        // Forms.
        RecordCase{"object", R"({"name":"a","level":3,"parts":[{"path":"x","size":4294967295}]})",
                   ""},
        RecordCase{
            "object_any_order",
            R"({"parts":[["x",4294967295]],"enabled":true,"note":null,"level":3,"name":"a"})", ""},
        RecordCase{"positional", R"(["a",3,null,true,[["x",4294967295]]])", ""},
        RecordCase{"positional_too_short", R"(["a",3,null,true])",
                   "invalid length 4, expected struct Sample with 5 elements"},
        RecordCase{"positional_too_long", R"(["a",3,null,true,[],1])",
                   "invalid length 6, expected struct Sample with 5 elements"},
        RecordCase{"nested_positional_too_long", R"(["a",3,null,true,[["x",1,2]]])",
                   "invalid length 3, expected struct Part with 2 elements"},
        RecordCase{"not_a_record", R"("a")", "invalid type: string \"a\", expected struct Sample"},
        RecordCase{"null_record", "null", "invalid type: null, expected struct Sample"},
        // Keys.
        RecordCase{"unknown_key", R"({"name":"a","level":3,"parts":[],"zzz":1})",
                   "unknown field `zzz`, expected one of `name`, `level`, `note`, `enabled`, "
                   "`parts`"},
        RecordCase{"unknown_key_in_nested",
                   R"({"name":"a","level":3,"parts":[{"path":"x","size":1,"mode":0}]})",
                   "unknown field `mode`, expected one of `path`, `size`"},
        RecordCase{"missing_required", R"({"name":"a","parts":[]})", "missing field `level`"},
        RecordCase{"missing_in_nested", R"({"name":"a","level":1,"parts":[{"path":"x"}]})",
                   "missing field `size`"},
        RecordCase{"repeated_key", R"({"name":"a","name":"a","level":3,"parts":[]})",
                   "duplicate field `name`"},
        // Presence: null is a value unless the field is optional.
        RecordCase{"null_required", R"({"name":null,"level":3,"parts":[]})",
                   "invalid type: null, expected a string"},
        RecordCase{"null_with_default", R"({"name":"a","level":3,"enabled":null,"parts":[]})",
                   "invalid type: null, expected a boolean"},
        // Types and ranges.
        RecordCase{"u8_300", R"({"name":"a","level":300,"parts":[]})",
                   "invalid value: integer `300`, expected u8"},
        RecordCase{"u8_negative", R"({"name":"a","level":-1,"parts":[]})",
                   "invalid value: integer `-1`, expected u8"},
        RecordCase{"u8_float", R"({"name":"a","level":8.0,"parts":[]})",
                   "invalid type: floating point `8.0`, expected u8"},
        RecordCase{"u8_string", R"({"name":"a","level":"3","parts":[]})",
                   "invalid type: string \"3\", expected u8"},
        RecordCase{"u8_bool", R"({"name":"a","level":true,"parts":[]})",
                   "invalid type: boolean `true`, expected u8"},
        RecordCase{"u32_2_pow_32", R"({"name":"a","level":1,"parts":[["x",4294967296]]})",
                   "invalid value: integer `4294967296`, expected u32"},
        RecordCase{"list_not_array", R"({"name":"a","level":1,"parts":{}})",
                   "invalid type: map, expected a sequence"},
        RecordCase{"own_rule", R"({"name":"a","level":11,"parts":[]})", "level above 10"},
        // The first failing field in reading order is the one reported.
        RecordCase{"first_failure_wins", R"({"name":1,"level":300,"parts":[]})",
                   "invalid type: integer `1`, expected a string"}),
    [](const auto& info) { return info.param.name; });

TEST(ReadRecord, OptionalAndDefaultedFieldsWhenPresent) {
  const auto sample =
      read_sample_text(R"({"name":"b","level":0,"note":"n","enabled":false,"parts":[]})");
  ASSERT_TRUE(sample.has_value()) << sample.error();
  EXPECT_EQ(*sample, (Sample{"b", 0, "n", false, {}}));
}

TEST(ReadRecord, SkipsUnknownKeysWhereTheRecordAllowsIt) {
  const auto value = *parse_json(R"({"name":"a","level":3,"parts":[["x",4294967295]],"zzz":[{}]})");
  // The unknown key zzz and its contents are skipped, and the result still equals kExpected.
  EXPECT_EQ(read_sample_with(value, kLenientSampleShape).value(), kExpected);
  // The lenient shape does not take the positional form.
  EXPECT_EQ(read_sample_with(*parse_json(R"(["a",3,null,true,[]])"), kLenientSampleShape).error(),
            "invalid type: sequence, expected struct Sample");
}

TEST(ReadRecord, AskingForAnUndeclaredFieldIsAProgrammingError) {
  RecordReader r(nlohmann::json::object(), kPartShape);
  // Asking for a field the shape does not declare throws logic_error rather than recording a read
  // error.
  EXPECT_THROW(r.get<std::string>("mode"), std::logic_error);
}

struct IntegerCase {
  std::string text;
  // Each flag says whether the text reads as that integer type.
  bool u8, u16, u32, u64, i64;
};

class ReadInteger : public testing::TestWithParam<IntegerCase> {};

TEST_P(ReadInteger, ChecksTheRangeBeforeNarrowing) {
  const IntegerCase& c = GetParam();
  const auto value = parse_json(c.text).value();
  EXPECT_EQ(read_integer<std::uint8_t>(value).has_value(), c.u8);
  EXPECT_EQ(read_integer<std::uint16_t>(value).has_value(), c.u16);
  EXPECT_EQ(read_integer<std::uint32_t>(value).has_value(), c.u32);
  EXPECT_EQ(read_integer<std::uint64_t>(value).has_value(), c.u64);
  EXPECT_EQ(read_integer<std::int64_t>(value).has_value(), c.i64);
}

// A value one past a type's maximum is refused, a negative fits only i64, and a float in any form,
// even 1.0 or 1e2, as well as a boolean, string or null, is refused by every type.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadInteger,
    testing::Values(IntegerCase{"0", true, true, true, true, true},
                    IntegerCase{"255", true, true, true, true, true},
                    IntegerCase{"256", false, true, true, true, true},
                    IntegerCase{"65536", false, false, true, true, true},
                    IntegerCase{"4294967295", false, false, true, true, true},
                    IntegerCase{"4294967296", false, false, false, true, true},
                    IntegerCase{"9223372036854775807", false, false, false, true, true},
                    IntegerCase{"9223372036854775808", false, false, false, true, false},
                    IntegerCase{"18446744073709551615", false, false, false, true, false},
                    IntegerCase{"18446744073709551616", false, false, false, false, false},
                    IntegerCase{"-1", false, false, false, false, true},
                    IntegerCase{"-9223372036854775808", false, false, false, false, true},
                    IntegerCase{"1.0", false, false, false, false, false},
                    IntegerCase{"1e2", false, false, false, false, false},
                    IntegerCase{"true", false, false, false, false, false},
                    IntegerCase{"\"1\"", false, false, false, false, false},
                    IntegerCase{"null", false, false, false, false, false}));

TEST(ReadInteger, KeepsTheValue) {
  // The extreme values read back exactly.
  EXPECT_EQ(read_integer<std::uint64_t>(*parse_json("18446744073709551615")).value(),
            18446744073709551615ULL);
  EXPECT_EQ(read_integer<std::int64_t>(*parse_json("-9223372036854775808")).value(), INT64_MIN);
  EXPECT_EQ(read_integer<std::uint8_t>(*parse_json("255")).value(), 255);
}

}  // namespace
}  // namespace qm
