// The stamp index's fast reader takes exactly the written form and agrees with the lenient
// reader on every text it takes; anything else goes to the lenient reader.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "update/cache/asset_cache.h"

namespace qm::update {
namespace {

// All-'a' digest used by most records. One record uses "x" instead, and it still round-trips, so
// neither reader checks the digest's length.
const std::string kSha(64, 'a');

// Covers the edge values: size 0 with created null, every number at 18446744073709551615 (the
// 64-bit maximum), and created 0, which must stay distinct from null.
std::map<std::string, Record> sample() {
  return {
      {"assets/objects/ab/ab00", {kSha, {.size = 0, .modified = 1, .created = std::nullopt}, 0}},
      {"assets/objects/cd/cd11",
       {kSha,
        {.size = 18446744073709551615ULL,
         .modified = 18446744073709551615ULL,
         .created = 1700000000123456789ULL},
        18446744073709551615ULL}},
      {"runtime/bin/java", {"x", {.size = 9, .modified = 10, .created = 0}, 7}},
  };
}

// The two readers return different container types, so they are compared path by path on digest,
// stamp and verified count.
void expect_same_records(const IndexRecords& fast, const std::map<std::string, Record>& strict) {
  ASSERT_EQ(fast.size(), strict.size());
  for (const auto& [path, record] : strict) {
    ASSERT_TRUE(fast.contains(path)) << path;
    EXPECT_EQ(fast.at(path).sha, record.sha);
    EXPECT_EQ(fast.at(path).stamp, record.stamp);
    EXPECT_EQ(fast.at(path).verified, record.verified);
  }
}

TEST(CompactIndex, ReadsWhatTheWriterWrites) {
  // Both the empty index and the sample must come back from the fast reader unchanged.
  for (const auto& records : {std::map<std::string, Record>{}, sample()}) {
    const std::string text = serialize_index(records);
    const auto fast = read_compact_index(text);
    ASSERT_TRUE(fast) << text;
    expect_same_records(*fast, records);
  }
}

// Texts the writer never produces: each is either left to the lenient reader or read the same.
TEST(CompactIndex, AgreesWithTheLenientReaderOrStepsAside) {
  const std::string text = serialize_index(sample());
  // A well-formed record with created null, reused by the cases that vary only the surrounding
  // text.
  const std::string record =
      R"({"sha":")" + kSha + R"(","stamp":{"size":8,"modified":5,"created":null},"verified":7})";
  struct Case {
    const char* name;
    std::string text;
    bool fast;  // taken by the fast reader
  };
  const Case cases[] = {
      {"repeated path", R"({"records":{"a":)" + record + R"(,"a":)" + record + "}}", true},
      {"white space", R"({"records": {"a":)" + record + "}}", false},
      {"trailing white space", text + " ", false},
      {"trailing text", text + "x", false},
      {"byte order mark", "\xEF\xBB\xBF" + text, false},
      {"escape in a path", R"({"records":{"a\u0062":)" + record + "}}", false},
      {"non-ASCII path", "{\"records\":{\"\xc3\xa9\":" + record + "}}", false},
      {"leading zero",
       R"({"records":{"a":{"sha":"x","stamp":{"size":08,"modified":5,"created":null},"verified":7}}})",
       false},
      {"above 64 bits",
       R"({"records":{"a":{"sha":"x","stamp":{"size":18446744073709551616,"modified":5,"created":null},"verified":7}}})",
       false},
      {"fraction",
       R"({"records":{"a":{"sha":"x","stamp":{"size":8,"modified":5.0,"created":null},"verified":7}}})",
       false},
      {"negative",
       R"({"records":{"a":{"sha":"x","stamp":{"size":8,"modified":5,"created":-1},"verified":7}}})",
       false},
      {"created missing",
       R"({"records":{"a":{"sha":"x","stamp":{"size":8,"modified":5},"verified":7}}})", false},
      {"keys reordered",
       R"({"records":{"a":{"stamp":{"size":8,"modified":5,"created":null},"sha":"x","verified":7}}})",
       false},
      {"unterminated", R"({"records":{"a":)" + record, false},
      {"cut string", R"({"records":{"a)", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fast reader takes a text only in the exact written form: no white space, escapes, BOM,
    // leading zeros, fractions, signs, reordered or missing keys, or numbers over 64 bits.
    const auto fast = read_compact_index(c.text);
    EXPECT_EQ(fast.has_value(), c.fast);
    const auto strict = read_index(c.text);
    const auto either = read_index_records(c.text);
    // The combined reader succeeds exactly when the lenient reader does, whichever path it takes.
    ASSERT_EQ(either.has_value(), strict.has_value());
    if (fast) {
      // Whatever the fast reader takes, the lenient reader must also take and read to the same
      // records.
      ASSERT_TRUE(strict);
      expect_same_records(*fast, *strict);
    }
    if (strict) expect_same_records(*either, *strict);
  }
}

}  // namespace
}  // namespace qm::update
