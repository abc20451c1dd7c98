/*
 * Integration tests for change_profile and read_change_arg. change_profile posts a nickname or
 * password change for an owner through the ProfileFixture's context to the fake backend, then
 * turns the reply into JSON or an error text. read_change_arg reads a Change from its tagged JSON
 * form. The backend records requests, so tests can also check bodies and headers, and confirm that
 * refused calls send nothing.
 */
#include "profile/change_profile.h"

#include <gtest/gtest.h>

#include <future>
#include <string>

#include "common/json.h"
#include "profile/messages.h"
#include "tests/integration/profile/profile_fixture.h"
#include "tests/support/wait.h"

namespace qm::profile {
namespace {

namespace fake = test::fake_backend;
// The two change endpoints under the profile path.
const std::string kNicknamePath = fake::kProfilePath + "/nickname";
const std::string kPasswordPath = fake::kProfilePath + "/password";
const Change kNickname = NicknameChange{"NewNick"};
const Change kPassword = PasswordChange{"old pw", "new pw"};

class ChangeProfile : public testing::Test, protected test::ProfileFixture {
 protected:
  // owner defaults to the fake backend's user id.
  Result<nlohmann::json> change(const Change& what, std::string_view owner = fake::kUserId) {
    return change_profile(context, owner, what);
  }
};

TEST_F(ChangeProfile, OutcomeOfEachAnswer) {
  // A 200 nickname answer keeps only nickname and nextRenameAt, null when absent. A password
  // change needs 204 and yields null. A known code wins over any 4xx status. Unknown codes, a
  // non-JSON 404 and a 405 mean kUpdateRequired. A 500, or a code in the wrong letter case, gives
  // kChangeFailed.
  const struct {
    const char* name;
    bool nickname;
    test::Reply reply;
    std::string outcome;  // the answer's JSON text, or the code
  } cases[] = {
      {"renamed", true, test::json_reply(200, R"({"nickname":"NewNick","nextRenameAt":"t"})"),
       R"({"nextRenameAt":"t","nickname":"NewNick"})"},
      {"renamed, no next time", true, test::json_reply(200, R"({"nickname":"NewNick"})"),
       R"({"nextRenameAt":null,"nickname":"NewNick"})"},
      {"renamed with a code", true, test::json_reply(200, R"({"code":"RATE_LIMITED"})"),
       R"({"nextRenameAt":null,"nickname":null})"},
      {"nickname 204", true, test::json_reply(204, ""), std::string(messages::kChangeFailed)},
      {"password changed", false, test::json_reply(204, ""), "null"},
      {"password 200", false, test::json_reply(200, "{}"), std::string(messages::kChangeFailed)},
      {"taken", true, test::json_reply(409, R"({"code":"NAME_TAKEN"})"), "NAME_TAKEN"},
      {"code wins over 404", false, test::json_reply(404, R"({"code":"NAME_TAKEN"})"),
       "NAME_TAKEN"},
      {"cooldown", true, test::json_reply(429, R"({"code":"RENAME_COOLDOWN"})"), "RENAME_COOLDOWN"},
      {"wrong password", false, test::json_reply(400, R"({"code":"INCORRECT_PASSWORD"})"),
       "INCORRECT_PASSWORD"},
      {"unchanged", false, test::json_reply(400, R"({"code":"PASSWORD_UNCHANGED"})"),
       "PASSWORD_UNCHANGED"},
      {"unknown code on 404", true, test::json_reply(404, R"({"code":"GONE"})"),
       std::string(messages::kUpdateRequired)},
      {"404 no JSON", true, test::text_reply(404, "<html>"),
       std::string(messages::kUpdateRequired)},
      {"405", false, test::json_reply(405, ""), std::string(messages::kUpdateRequired)},
      {"500", true, test::json_reply(500, ""), std::string(messages::kChangeFailed)},
      {"code in another case", true, test::json_reply(409, R"({"code":"name_taken"})"),
       std::string(messages::kChangeFailed)},
  };
  for (const auto& c : cases) {
    // Both endpoints share the backend, so each case queues one reply on the endpoint its change
    // uses.
    backend.enqueue("POST", c.nickname ? kNicknamePath : kPasswordPath, c.reply);
    auto answer = change(c.nickname ? kNickname : kPassword);
    // Folds success and failure into one string: the dump of the answer or the error text.
    EXPECT_EQ(answer ? answer->dump() : answer.error(), c.outcome) << c.name;
  }
}

TEST_F(ChangeProfile, SendsTheChangeWithTheDevice) {
  backend.enqueue("POST", kNicknamePath, test::json_reply(200, "{}"));
  backend.enqueue("POST", kPasswordPath, test::json_reply(204, ""));
  // Two differently written owners are both accepted, and each body still names fake::kUserId as
  // owner, not the text passed in.
  ASSERT_TRUE(change(kNickname, "{0F8FAD5B-D9CB-469F-A165-70867728950E}"));
  ASSERT_TRUE(change(kPassword, "0f9ea6a6c3133e594c286efe3b064325"));
  auto requests = backend.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, kNicknamePath);
  // Bodies are compact JSON with sorted keys; the password fields go out as currentPassword and
  // newPassword.
  EXPECT_EQ(requests[0].body, R"({"nickname":"NewNick","owner":")" + fake::kUserId + R"("})");
  EXPECT_EQ(requests[1].target, kPasswordPath);
  EXPECT_EQ(requests[1].body, R"({"currentPassword":"old pw","newPassword":"new pw","owner":")" +
                                  fake::kUserId + R"("})");
  for (const auto& request : requests) {
    // Both requests carry the device credential as a bearer token and ask for no caching.
    EXPECT_EQ(request.header("Authorization"), "Bearer " + fake::kDeviceCredential);
    EXPECT_EQ(request.header("Cache-Control"), "no-store");
  }
}

TEST_F(ChangeProfile, InvalidDeviceWithoutARequest) {
  // No signed-in account, an owner other than the signed-in one, and a device awaiting revocation
  // each fail before any request is sent.
  signed_in.clear();
  EXPECT_EQ(change(kNickname).error(), messages::kInvalidDevice);
  signed_in.sign_in("steve_01");
  EXPECT_EQ(change(kNickname, "steve").error(), messages::kInvalidDevice);
  auto device = approved_device();
  device.revoke_pending = true;
  store_device(device);
  EXPECT_EQ(change(kNickname).error(), messages::kInvalidDevice);
  EXPECT_EQ(backend.request_count(), 0u);
}

TEST_F(ChangeProfile, AnAccountChangeDuringTheRequestIsRefused) {
  // The gate holds the backend's answer until the test opens it.
  auto gate = std::make_shared<test::Gate>();
  auto held = test::json_reply(200, R"({"nickname":"NewNick"})");
  held.gate = gate;
  backend.enqueue("POST", kNicknamePath, held);
  auto answer = std::async(std::launch::async, [&] { return change(kNickname); });
  // Switching accounts only once the request has arrived puts the change in the middle of the
  // request.
  ASSERT_TRUE(test::wait_until([&] { return backend.request_count() == 1; }));
  signed_in.sign_in("alex_02");
  gate->open();
  // A good answer still fails once the account changed under it.
  EXPECT_EQ(answer.get().error(), messages::kInvalidDevice);
}

TEST(ChangeArgument, ReadsOnlyTheTaggedVariants) {
  const struct {
    std::string text;
    std::string reason;  // empty: read
  } cases[] = {
      {R"({"kind":"nickname","nickname":"N"})", ""},
      {R"({"current":"a","kind":"password","replacement":"b"})", ""},
      {R"({"kind":"nickname","nickname":"N","extra":1})", "unknown field `extra`"},
      {R"({"nickname":"N"})", "missing field `kind`"},
      {R"({"kind":"Nickname","nickname":"N"})", "unknown variant `Nickname`"},
      {R"({"kind":"password","current":"a"})", "missing field `replacement`"},
      {R"(["nickname","N"])", "internally tagged enum Change"},
  };
  // Errors are matched by substring. The tagged form spells the password fields current and
  // replacement, unlike the request body.
  for (const auto& c : cases) {
    // value() assumes each case text parses; only read_change_arg is under test.
    auto read = read_change_arg(parse_json(c.text).value());
    if (c.reason.empty()) {
      EXPECT_TRUE(read) << c.text << ": " << read.error();
    } else {
      ASSERT_FALSE(read) << c.text;
      EXPECT_NE(read.error().find(c.reason), std::string::npos) << read.error();
    }
  }
  // A repeated "kind" never reaches the reader: the JSON reader refuses the text.
  EXPECT_FALSE(parse_json(R"({"kind":"nickname","kind":"nickname","nickname":"N"})"));
}

}  // namespace
}  // namespace qm::profile
