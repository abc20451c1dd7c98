/*
 * Checks parse_semver against the Semantic Versioning grammar, and checks that compare gives a
 * total order which also ranks build metadata, so two versions are equal only when their text is
 * identical. Every order check goes through order(), which parses both sides and returns compare's
 * result.
 */
#include "self_update/semver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::self_update {
namespace {

// Both inputs must be valid versions; the parse results are unwrapped without being checked first.
int order(const std::string& a, const std::string& b) {
  return compare(parse_semver(a).value(), parse_semver(b).value());
}

// Leading zeros are refused in the core and prerelease numbers but allowed in build metadata
// (+001); empty identifiers, underscores and a second + are refused; the major part reaches
// 18446744073709551615, the unsigned 64-bit maximum, and one more is refused.
TEST(SemanticVersions, GrammarIsSemVerExactly) {
  for (const char* good : {"0.1.23", "0.1.24-beta.1", "1.0.0-0a", "1.0.0+001", "1.0.0-x-y.z+a-b",
                           "18446744073709551615.0.0"}) {
    EXPECT_TRUE(parse_semver(good)) << good;
  }
  for (const char* bad : {"v0.1.23", " 0.1.23", "0.1.23 ", "01.1.1", "0.1", "0.1.23.4", "0.1.23-",
                          "0.1.23+", "0.1.23-01", "0.1.23-a..b", "0.1.23+a..b", "0.1.23-a_b",
                          "18446744073709551616.0.0", "", "1.0.0+a+b", "1..0"}) {
    EXPECT_FALSE(parse_semver(bad)) << bad;
  }
}

// Every pair in the chain is compared, so each element must rank below all later ones and equal
// only itself. Beyond prerelease precedence, any build suffix ranks above none, numeric build
// identifiers compare by value with ties broken by text (0 before 00, 1 before 01), numbers come
// before words, and a longer list comes after its prefix.
TEST(SemanticVersions, OrderIsStrictlyIncreasingAlongTheChain) {
  const std::vector<std::string> chain = {
      "0.1.23",      "0.1.24-beta.1", "0.1.24-beta.2",
      "0.1.24",      "1.0.0-2",       "1.0.0-10",
      "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
      "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
      "1.0.0-rc.1",  "1.0.0",         "1.0.0+0",
      "1.0.0+00",    "1.0.0+1",       "1.0.0+01",
      "1.0.0+2",     "1.0.0+10",      "1.0.0+a",
      "1.0.0+a.0",   "1.0.1",         "1.1.0",
      "2.0.0",       "10.0.0",        "18446744073709551615.0.0"};
  for (std::size_t i = 0; i < chain.size(); ++i) {
    for (std::size_t j = 0; j < chain.size(); ++j) {
      const int expected = i < j ? -1 : (i > j ? 1 : 0);
      EXPECT_EQ(order(chain[i], chain[j]), expected) << chain[i] << " vs " << chain[j];
    }
  }
}

// Build metadata alone separates versions here: +b2 ranks above +b1, and a build suffix ranks
// above the bare version, while a prerelease ranks below it.
TEST(SemanticVersions, EqualOnlyForIdenticalText) {
  EXPECT_NE(order("0.1.24+b2", "0.1.24+b1"), 0);
  EXPECT_GT(order("0.1.24+b2", "0.1.24+b1"), 0);
  EXPECT_LT(order("0.1.23", "0.1.23+b5"), 0);
  EXPECT_LT(order("0.1.23-rc.1", "0.1.23"), 0);
}

}  // namespace
}  // namespace qm::self_update
