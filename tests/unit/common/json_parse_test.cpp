/*
 * Tests parse_json, the strict JSON parser. A table of accepted and refused texts gives the exact
 * error expected for each, and separate tests check nesting depth, duplicate-key handling and
 * number kinds. JsonLimits carries the options used here: a duplicates policy, a maximum depth and
 * a repeated-key rule that decides by where the repeat sits. With default limits a repeated key
 * anywhere is refused, while last_wins keeps the later value.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/json.h"

namespace qm {
namespace {

struct ParseCase {
  std::string name;
  std::string text;
  JsonLimits limits;
  std::string error;  // empty: accepted
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

// Depth n is n opening brackets followed by n closing ones, so nested_arrays(2) is [[]].
std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

class ParseJson : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseJson, AcceptsOrRefusesWithItsText) {
  const ParseCase& c = GetParam();
  const auto parsed = parse_json(c.text, c.limits);
  if (c.error.empty()) {
    EXPECT_TRUE(parsed.has_value()) << parsed.error();
  } else {
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error(), c.error);
  }
}

// The designated initializer leaves every other limit at its default.
const JsonLimits kLastWins{.duplicates = DuplicateKeys::last_wins};

// Error positions count bytes from 1: in "{} x" the x is byte 4, and empty text fails at byte 1. A
// NUL byte gets its own message even where trailing text would otherwise be reported. Depth 64
// passes by default and 65 does not, kDocumentDepth allows 128 but not 129, and a long unclosed
// run of brackets is refused for depth.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseJson,
    testing::Values(
        ParseCase{"object", R"({"a":1,"b":[true,null,"x"]})", {}, ""},
        ParseCase{"scalar_at_top", "  42 \n", {}, ""},
        ParseCase{"trailing_white_space", "{}\r\n\t ", {}, ""},
        ParseCase{"byte_order_mark_skipped", "\xef\xbb\xbf{}", {}, ""},
        ParseCase{"trailing_text", "{} x", {}, "invalid JSON at byte 4"},
        ParseCase{"nul_then_text", std::string("{}\0junk", 7), {}, "NUL byte in JSON text"},
        ParseCase{"nul_in_string", std::string("\"a\0\"", 4), {}, "NUL byte in JSON text"},
        ParseCase{"second_value", "{}{}", {}, "invalid JSON at byte 3"},
        ParseCase{"empty_text", "", {}, "invalid JSON at byte 1"},
        ParseCase{"comment", "{} // c", {}, "invalid JSON at byte 4"},
        ParseCase{"trailing_comma", "[1,]", {}, "invalid JSON at byte 4"},
        ParseCase{"duplicate_refused", R"({"a":1,"b":{"c":1,"c":2}})", {}, "duplicate field `c`"},
        ParseCase{
            "duplicate_in_array_element", R"([{"a":1},{"a":1,"a":1}])", {}, "duplicate field `a`"},
        ParseCase{"same_key_in_sibling_objects", R"([{"a":1},{"a":2}])", {}, ""},
        ParseCase{"duplicate_last_wins", R"({"a":1,"a":{"b":2}})", kLastWins, ""},
        ParseCase{"invalid_utf8_in_string", "\"\xff\"", {}, "invalid JSON at byte 2"},
        ParseCase{"overlong_utf8", "\"\xc0\xaf\"", {}, "invalid JSON at byte 2"},
        ParseCase{"invalid_utf8_in_key", "{\"\xe2\x82\":1}", {}, "invalid JSON at byte 5"},
        ParseCase{"lone_surrogate", R"("\ud800")", {}, "invalid JSON at byte 8"},
        ParseCase{"surrogate_pair", R"("\ud83d\ude00")", {}, ""},
        ParseCase{"number_beyond_double", "1e400", {}, "invalid JSON at byte 5"},
        ParseCase{"depth_64_arrays", nested_arrays(64), {}, ""},
        ParseCase{"depth_65_arrays", nested_arrays(65), {}, "nesting too deep"},
        ParseCase{"depth_128_document", nested_arrays(128), {.max_depth = kDocumentDepth}, ""},
        ParseCase{"depth_129_document",
                  nested_arrays(129),
                  {.max_depth = kDocumentDepth},
                  "nesting too deep"},
        ParseCase{"depth_100000", nested_arrays(100000), {}, "nesting too deep"},
        ParseCase{"depth_100000_unclosed", std::string(100000, '['), {}, "nesting too deep"}),
    [](const auto& info) { return info.param.name; });

// Each round opens an object and an array, so 32 rounds make depth 64, which passes; one more
// array makes 65.
TEST(ParseJson, NestingCountsObjectsAndArraysAlike) {
  std::string text;
  for (int i = 0; i < 32; ++i) text += "{\"k\":[";
  text += "1";
  for (int i = 0; i < 32; ++i) text += "]}";
  EXPECT_TRUE(parse_json(text).has_value());
  EXPECT_EQ(parse_json("[" + text + "]").error(), "nesting too deep");
}

TEST(ParseJson, LastWinsKeepsTheLastValueOfARepeatedKey) {
  const auto parsed =
      parse_json(R"({"a":[1,2],"b":0,"a":{"c":3}})", {.duplicates = DuplicateKeys::last_wins});
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  // The later object replaces the earlier array as a whole rather than being merged with it.
  EXPECT_EQ(*parsed, nlohmann::json::parse(R"({"a":{"c":3},"b":0})"));
}

// The rule sees where the repeat is: the steps from the top value to the object holding it.
TEST(ParseJson, RepeatedKeyRuleDecidesByPosition) {
  std::vector<std::string> seen;
  // The rule receives the steps from the top value to the object holding the repeat, together with
  // the repeated key; returning true keeps the last value, and false refuses the text.
  const RepeatedKeyRule rule = [&](std::span<const JsonStep> path, std::string_view key) {
    std::string where;
    for (const JsonStep& step : path) {
      where += step.in_array ? "[" + std::to_string(step.index) + "]" : "." + step.key;
    }
    seen.push_back(where + " " + std::string(key));
    // Only repeats somewhere under the top-level free field are kept.
    return !path.empty() && path[0].key == "free";
  };
  const auto kept =
      parse_json(R"({"free":[0,{"x":{"a":1,"a":2}}],"a":0})", {.repeated_key_rule = rule});
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ((*kept)["free"][1]["x"]["a"], 2);
  // free is present, but the repeat lies under b, so the rule refuses it.
  EXPECT_FALSE(parse_json(R"({"free":{},"b":[{"c":1,"c":1}]})", {.repeated_key_rule = rule}));
  // A repeat in the top object has an empty path, which this rule refuses.
  EXPECT_FALSE(parse_json(R"({"a":1,"a":1})", {.repeated_key_rule = rule}));
  // The log shows one call for each repeat, with array steps written as indexes and object steps
  // as keys.
  EXPECT_EQ(seen, (std::vector<std::string>{".free[1].x a", ".b[0] c", " a"}));
}

TEST(ParseJson, KeepsNumberKindsAndText) {
  // The unsigned 64-bit maximum, the signed 64-bit minimum, a fraction and an escaped non-ASCII
  // string must each keep their kind and value.
  const auto parsed = parse_json(R"([18446744073709551615,-9223372036854775808,1.5,"é\n"])");
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  const auto& values = *parsed;
  EXPECT_TRUE(values[0].is_number_unsigned());
  EXPECT_EQ(values[0].get<std::uint64_t>(), 18446744073709551615ULL);
  EXPECT_TRUE(values[1].is_number_integer());
  EXPECT_EQ(values[1].get<std::int64_t>(), INT64_MIN);
  EXPECT_TRUE(values[2].is_number_float());
  EXPECT_EQ(values[3].get<std::string>(), "é\n");
}

TEST(ParseJson, IntegerBeyond64BitsArrivesAsAFloat) {
  // One above the unsigned 64-bit maximum is still accepted, but only as a float.
  const auto parsed = parse_json("18446744073709551616");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_TRUE(parsed->is_number_float());
}

}  // namespace
}  // namespace qm
