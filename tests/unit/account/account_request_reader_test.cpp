/*
 * Checks the account request reader against named-object and positional-array inputs, and pins the
 * exact error text for each refused form.
 */
#include <gtest/gtest.h>

#include <string>

#include "account/account_request.h"
#include "common/json.h"

namespace qm::account {
namespace {

// The test texts are all valid JSON, so value() is expected to succeed; only the request reader
// can fail.
Result<AccountRequest> read(const std::string& text) {
  return read_account_request(parse_json(text).value());
}

TEST(AccountRequestReader, ReadsTheArgumentForms) {
  // The operation may be an object keyed by its name, unknown top-level fields such as "extra" are
  // ignored, and a reset with a launcher token reads as ResetComplete.
  auto named = read(R"({"operation":{"resetcomplete":null},"extra":1,
      "reset":{"launcherToken":"t","code":"c","password":"p","username":"u"}})");
  ASSERT_TRUE(named) << named.error();
  EXPECT_EQ(named->operation, AccountOperation::kResetComplete);
  ASSERT_TRUE(named->reset);
  EXPECT_EQ(std::get<ResetComplete>(*named->reset).launcher_token, "t");

  // The positional form fills the five fields in order. A null third credential leaves alpha_key
  // empty, and the fifth element {"username":"x"} reads as ResetStart.
  auto positional = read(R"(["register",["u","p",null],null,null,{"username":"x"}])");
  ASSERT_TRUE(positional) << positional.error();
  EXPECT_EQ(positional->body->username, "u");
  EXPECT_FALSE(positional->body->alpha_key);
  EXPECT_TRUE(std::holds_alternative<ResetStart>(*positional->reset));

  // Explicit nulls read as absent values, the same as missing fields.
  auto nulls = read(R"({"operation":"status","body":null,"registrationId":null})");
  ASSERT_TRUE(nulls);
  EXPECT_FALSE(nulls->body);
  EXPECT_FALSE(nulls->registration_id);
}

// Operation names are case-sensitive, a body must be an object with a password, and a positional
// array must have all five elements.
TEST(AccountRequestReader, RefusesUnreadableArguments) {
  const struct {
    std::string text;
    std::string reason;
  } cases[] = {
      {R"({"operation":"REGISTER"})",
       "unknown variant `REGISTER`, expected one of `register`, `status`, `login`, `restart`, "
       "`resetstart`, `resetcomplete`"},
      {R"({"body":{"username":"u","password":"p"}})", "missing field `operation`"},
      {R"({"operation":"resetstart","reset":{"code":"c"}})",
       "data did not match any variant of untagged enum PasswordReset"},
      {R"({"operation":"register","body":{"username":"u"}})", "missing field `password`"},
      {R"({"operation":"register","body":"u:p"})",
       "invalid type: string \"u:p\", expected struct Credentials"},
      {R"({"operation":"status","registrationId":5})",
       "invalid type: integer `5`, expected a string"},
      {R"(["register"])", "invalid length 1, expected struct AccountRequest with 5 elements"},
      {R"("register")", "invalid type: string \"register\", expected struct AccountRequest"},
  };
  for (const auto& c : cases) {
    auto request = read(c.text);
    ASSERT_FALSE(request) << c.text;
    // The error text is compared word for word, so any change to the reader's wording breaks these
    // cases.
    EXPECT_EQ(request.error(), c.reason) << c.text;
  }
}

}  // namespace
}  // namespace qm::account
