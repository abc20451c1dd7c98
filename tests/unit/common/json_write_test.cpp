#include "common/json_write.h"

#include <gtest/gtest.h>

#include <string>

#include "common/json.h"

namespace qm {
namespace {

struct CanonicalCase {
  std::string name;
  std::string text;
  std::string canonical;
};

void PrintTo(const CanonicalCase& c, std::ostream* os) { *os << c.name; }

class CanonicalJson : public testing::TestWithParam<CanonicalCase> {};

TEST_P(CanonicalJson, WritesTheExactBytes) {
  const CanonicalCase& c = GetParam();
  const auto value = parse_json(c.text, {.duplicates = DuplicateKeys::last_wins});
  ASSERT_TRUE(value.has_value()) << value.error();
  const auto text = canonical_json(*value);
  ASSERT_TRUE(text.has_value()) << text.error();
  EXPECT_EQ(*text, c.canonical);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, CanonicalJson,
    testing::Values(
        CanonicalCase{"no_white_space", "{ \"a\" : [ 1 , 2 ] ,\n\t\"b\" : { } , \"c\" : [ ] }",
                      R"({"a":[1,2],"b":{},"c":[]})"},
        CanonicalCase{"keys_sorted_by_utf8_bytes", R"({"é":1,"z":2,"b":3,"a":4,"B":5,"":6})",
                      "{\"\":6,\"B\":5,\"a\":4,\"b\":3,\"z\":2,\"\xc3\xa9\":1}"},
        CanonicalCase{"keys_sorted_beyond_bmp", "{\"\xf0\x9f\x98\x80\":1,\"\xef\xbf\xbd\":2}",
                      "{\"\xef\xbf\xbd\":2,\"\xf0\x9f\x98\x80\":1}"},
        CanonicalCase{"nested_objects_sorted", R"({"b":{"y":1,"x":2},"a":[{"d":1,"c":2}]})",
                      R"({"a":[{"c":2,"d":1}],"b":{"x":2,"y":1}})"},
        CanonicalCase{"repeated_key_last_wins", R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
        CanonicalCase{"array_order_kept", "[3,1,2]", "[3,1,2]"},
        CanonicalCase{"quote_and_backslash", R"("\"\\")", R"("\"\\")"},
        CanonicalCase{"named_escapes", R"("\b\t\n\f\r")", R"("\b\t\n\f\r")"},
        CanonicalCase{"other_controls_lower_hex", R"("\u0000\u0001\u000B\u001F")",
                      R"("\u0000\u0001\u000b\u001f")"},
        CanonicalCase{"delete_raw", R"("\u007F")", "\"\x7f\""},
        CanonicalCase{"solidus_raw", R"("\/a/b")", R"("/a/b")"},
        CanonicalCase{"non_ascii_raw", R"("\u00e9\u0436\u2028")",
                      "\"\xc3\xa9\xd0\xb6\xe2\x80\xa8\""},
        CanonicalCase{"emoji_raw", R"("\ud83d\ude00")", "\"\xf0\x9f\x98\x80\""},
        CanonicalCase{"integers_plain", "[0,18446744073709551615,-9223372036854775808,-1]",
                      "[0,18446744073709551615,-9223372036854775808,-1]"},
        CanonicalCase{"literals", "[true,false,null]", "[true,false,null]"},
        CanonicalCase{"doubles_shortest", "[1.5,0.1,1E2,2.5e-7,1e20]",
                      "[1.5,0.1,100.0,2.5e-07,1e+20]"},
        CanonicalCase{"integer_beyond_64_bits_as_double", "18446744073709551616",
                      "1.8446744073709552e+19"}),
    [](const auto& info) { return info.param.name; });

TEST(CanonicalJson, RefusesTextThatIsNotUtf8) {
  const nlohmann::json value = {{"path", std::string("a\xff")}};
  EXPECT_EQ(canonical_json(value).error(), "invalid UTF-8 in string");
}

TEST(DumpCompact, KeepsTheDeclaredKeyOrder) {
  nlohmann::ordered_json record;
  record["path"] = "a";
  record["backup"] = nullptr;
  EXPECT_EQ(dump_compact(record), R"({"path":"a","backup":null})");
  EXPECT_EQ(dump_compact(nlohmann::json::parse(R"({"path":"a","backup":null})")),
            R"({"backup":null,"path":"a"})");
}

TEST(DumpCompact, ReplacesInvalidUtf8InsteadOfFailing) {
  const nlohmann::ordered_json value = {{"logPath", std::string("/home/\xff/x")}};
  EXPECT_EQ(dump_compact(value), "{\"logPath\":\"/home/\xef\xbf\xbd/x\"}");
}

TEST(DumpForScript, EscapesEveryNonAsciiCharacter) {
  const nlohmann::ordered_json value = {{"message", "ж\xe2\x80\xa8</script>"}};
  EXPECT_EQ(dump_for_script(value), R"({"message":"\u0436\u2028</script>"})");
}

}  // namespace
}  // namespace qm
