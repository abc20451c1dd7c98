/*
 * Checks is_url_safe_token against a table: 32 to 64 bytes of letters, digits, '-' or '_' pass.
 * Shorter or longer text fails, and so does text holding '+', '/', '=', a space or non-ASCII
 * bytes. The last case is 30 letters plus two bytes, so 32 bytes, and it fails on its content, not
 * its length.
 */
#include "account/url_safe_token.h"

#include <gtest/gtest.h>

#include <string>

namespace qm::account {
namespace {

TEST(UrlSafeToken, AcceptsThirtyTwoToSixtyFourSafeBytes) {
  const struct {
    std::string text;
    bool ok;
  } cases[] = {
      {std::string(31, 'a'), false},       {std::string(32, 'a'), true},
      {std::string(64, '9'), true},        {std::string(65, 'a'), false},
      {std::string(30, 'a') + "-_", true}, {std::string(31, 'a') + "+", false},
      {std::string(31, 'a') + "/", false}, {std::string(31, 'a') + "=", false},
      {std::string(31, 'a') + " ", false}, {std::string(30, 'a') + "\xd0\x96", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_url_safe_token(c.text), c.ok) << c.text;
}

}  // namespace
}  // namespace qm::account
