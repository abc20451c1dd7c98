// The one-pass scanner must read every text as the strict reader does: the same texts accepted,
// the same values with the same kinds of number, and the strings it calls plain written exactly
// as their canonical form.
#include "common/json_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/json.h"
#include "tests/support/scanned_json.h"

namespace qm {
namespace {

TEST(ScanJson, ReadsEveryTextAsTheStrictReader) {
  const std::vector<std::string> texts = {
      // Accepted.
      "{}",
      "[]",
      "7",
      "-0",
      "\"\"",
      " \t\r\n[ 1 , 2 ]\n ",
      "\xEF\xBB\xBF{\"a\":[]}",
      R"({"b":1,"a":{"y":[],"x":{}},"b":2})",
      R"([0,1,-1,0.5,-0.0,1e2,1E-2,-1.5e+3,1e-400,123.456e7])",
      R"([18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809])",
      R"([true,false,null,[null],{"":null}])",
      R"(["\u00e9\ud83d\ude00\/\b\f\n\r\t\"\\\u0000\u001F","x\"y"])",
      R"({"\u0061":1,"a\\b":2})",
      "[\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\x7F\"]",
      // Refused.
      "",
      " ",
      "\f[]",
      "[1,]",
      "{\"a\":1,}",
      "[1 2]",
      "{\"a\" 1}",
      "{1:2}",
      "{\"a\":}",
      "[1]]",
      "[1]x",
      "[",
      "{\"a\"",
      "[01]",
      "[-01]",
      "[1.]",
      "[.5]",
      "[-]",
      "[+1]",
      "[1e]",
      "[1e+]",
      "[1e400]",
      "[-1e400]",
      "[tru]",
      "[nulls]",
      "[NaN]",
      "\"\\ud800\"",
      "\"\\udc00\"",
      "\"\\ud800\\u0041\"",
      "\"\\ud800x\"",
      "\"\\u12\"",
      "\"\\x\"",
      "\"\x01\"",
      "\"\t\"",
      "\"\xC0\x80\"",
      "\"\xC1\xBF\"",
      "\"\xE0\x9F\xBF\"",
      "\"\xED\xA0\x80\"",
      "\"\xF0\x8F\xBF\xBF\"",
      "\"\xF4\x90\x80\x80\"",
      "\"\xF5\x80\x80\x80\"",
      "\"\xC3\"",
      "\"\xE2\x82\"",
      "\"\x80\"",
      "\"abc",
      "\xEF\xBB[]",
      "\xEF\xBB\xBF\xEF\xBB\xBF[]",
      "[\xC3\xA9]",
      std::string("[\"a\0\"]", 6),
      std::string("[]\0", 3),
      std::string("\0[]", 3),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(testing::PrintToString(text));
    const auto strict = parse_json(text, {.duplicates = DuplicateKeys::last_wins});
    test::ScannedJson scanned(kRecordDepth);
    const JsonScanOutcome outcome = scan_json(text, scanned);
    ASSERT_EQ(outcome.kind == JsonScanOutcome::kAccepted, strict.has_value());
    EXPECT_NE(outcome.kind, JsonScanOutcome::kStopped);
    if (!strict) continue;
    EXPECT_TRUE(test::same_json(scanned.value, *strict))
        << scanned.value.dump() << " vs " << strict->dump();
    EXPECT_TRUE(scanned.strings_as_promised);
  }
}

TEST(ScanJson, LeavesTheNestingBoundToTheHandler) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  test::ScannedJson bounded(kRecordDepth);
  EXPECT_EQ(scan_json(deep, bounded).kind, JsonScanOutcome::kStopped);

  const std::string at_bound = std::string(kRecordDepth, '[') + std::string(kRecordDepth, ']');
  test::ScannedJson at(kRecordDepth);
  EXPECT_EQ(scan_json(at_bound, at).kind, JsonScanOutcome::kAccepted);

  test::ScannedJson unbounded(SIZE_MAX);
  EXPECT_EQ(scan_json(deep, unbounded).kind, JsonScanOutcome::kAccepted);
}

TEST(ScanJson, NamesWhereAMalformedTextFails) {
  test::ScannedJson scanned(kRecordDepth);
  const JsonScanOutcome outcome = scan_json(R"({"a":[1,2,]})", scanned);
  EXPECT_EQ(outcome.kind, JsonScanOutcome::kMalformed);
  EXPECT_EQ(outcome.position, 10u);
}

}  // namespace
}  // namespace qm
