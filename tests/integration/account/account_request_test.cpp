/*
 * Tests the account request command against a local HTTP test server. Each case's JSON text is
 * read into a request and sent with the fixture's config and signed-in cell, and the test then
 * checks either the request the server saw or the error text that came back. The cases cover how
 * each operation shapes method, target, headers and body, the order in which bad inputs are
 * refused before anything is sent, the size bound on the reply body, and when a failed login still
 * signs the current account out.
 */
#include "account/account_request.h"

#include <gtest/gtest.h>

#include <string>

#include "account/messages.h"
#include "common/json.h"
#include "tests/support/http_test_server.h"
#include "tests/support/signed_in_cell.h"
#include "tests/support/test_config.h"

namespace qm::account {
namespace {

// The canonical form every registration id must reach in the target path, whether the request
// gives it braced and upper-case, without hyphens, or after a urn:uuid: prefix.
const std::string kId = "0f8fad5b-d9cb-469f-a165-70867728950e";
// A 43-character polling token; the refusal cases show that 31 characters, and 42 characters
// followed by '+', do not pass, while 43 and 64 characters do.
const std::string kToken(43, 'T');

class AccountRequestCommand : public testing::Test {
 protected:
  // parse_json(...).value() throws on text that is not JSON, so every case text must be valid
  // JSON; the read is only reported through EXPECT_TRUE before the request is sent.
  Result<BackendReply> run(const std::string& request_json) {
    auto request = read_account_request(parse_json(request_json).value());
    EXPECT_TRUE(request) << request.error();
    return account_request(config_, signed_in_, *request);
  }

  test::HttpTestServer server_;
  // config_ is built from server_, so server_ must stay declared above it in order to exist when
  // make_config runs.
  Config config_ = test::make_config(server_);
  test::SignedInCell signed_in_;
};

// The expected bodies show the fields written in a fixed order whatever order they came in, a
// login given as a three-element array, and the unknown field extra dropped from the reset start.
TEST_F(AccountRequestCommand, ShapesEachOperation) {
  const struct {
    std::string request;
    std::string method;
    std::string target;
    std::optional<std::string> authorization;
    std::string body;
  } cases[] = {
      {R"({"operation":"register","body":{"alphaKey":"k","password":"p","username":"u"}})", "POST",
       "/api/registrations", std::nullopt, R"({"username":"u","password":"p","alphaKey":"k"})"},
      {R"({"operation":"register","body":{"username":"u","password":"p"}})", "POST",
       "/api/registrations", std::nullopt, R"({"username":"u","password":"p"})"},
      {R"({"operation":"status","registrationId":"{0F8FAD5B-D9CB-469F-A165-70867728950E}",
          "pollingToken":")" +
           kToken + R"("})",
       "GET", "/api/registrations/" + kId, "Bearer " + kToken, ""},
      {R"({"operation":"status","registrationId":"0f8fad5bd9cb469fa16570867728950e",
          "pollingToken":")" +
           std::string(64, '7') + R"("})",
       "GET", "/api/registrations/" + kId, "Bearer " + std::string(64, '7'), ""},
      {R"({"operation":"restart","registrationId":"urn:uuid:)" + kId + R"(",
          "pollingToken":")" +
           kToken + R"("})",
       "POST", "/api/registrations/" + kId + "/restart", "Bearer " + kToken, ""},
      {R"({"operation":"login","body":["u","p","k"]})", "POST", "/api/auth/login", std::nullopt,
       R"({"username":"u","password":"p","alphaKey":"k"})"},
      {R"({"operation":"resetstart","reset":{"username":"u","extra":true}})", "POST",
       "/api/auth/password-reset", std::nullopt, R"({"username":"u"})"},
      {R"({"operation":"resetcomplete","reset":{"password":"p","code":"c","launcherToken":"t"}})",
       "POST", "/api/auth/password-reset/complete", std::nullopt,
       R"({"launcherToken":"t","code":"c","password":"p"})"},
  };
  for (const auto& c : cases) {
    // One reply is queued per case for exactly that method and target, and its JSON body must come
    // back unchanged as the reply with status 200.
    server_.enqueue(c.method, c.target, test::json_reply(200, R"({"ok":true})"));
    auto reply = run(c.request);
    ASSERT_TRUE(reply) << c.request << ": " << reply.error();
    EXPECT_EQ(*reply, (BackendReply{200, {{"ok", true}}}));
    // Each case sends exactly one request, so the last one the server recorded belongs to this
    // case.
    auto seen = server_.requests().back();
    EXPECT_EQ(seen.method, c.method) << c.request;
    EXPECT_EQ(seen.target, c.target) << c.request;
    EXPECT_EQ(seen.header("Authorization"), c.authorization) << c.request;
    EXPECT_EQ(seen.header("Cache-Control"), "no-store") << c.request;
    // Only requests that carry a body get a JSON Content-Type; status and restart have an empty
    // body and expect no such header.
    EXPECT_EQ(seen.header("Content-Type"),
              c.body.empty() ? std::nullopt : std::optional<std::string>("application/json"));
    EXPECT_EQ(seen.body, c.body) << c.request;
  }
}

// The first case has neither an id nor a token and reports the id, so the registration id is
// checked before the polling token; register and login without credentials fail before the reset
// fields are looked at.
TEST_F(AccountRequestCommand, ChecksInputsInOrderBeforeSendingAnything) {
  const struct {
    std::string request;
    std::string error;
  } cases[] = {
      {R"({"operation":"status"})", std::string(messages::kInvalidRegistrationId)},
      {R"({"operation":"status","registrationId":"x","pollingToken":")" + kToken + R"("})",
       std::string(messages::kInvalidRegistrationId)},
      {R"({"operation":"status","registrationId":")" + kId + R"(","pollingToken":")" +
           std::string(31, 'T') + R"("})",
       std::string(messages::kInvalidPollingToken)},
      {R"({"operation":"restart","registrationId":")" + kId + R"("})",
       std::string(messages::kInvalidPollingToken)},
      {R"({"operation":"restart","registrationId":")" + kId + R"(","pollingToken":")" +
           std::string(42, 'T') + R"(+"})",
       std::string(messages::kInvalidPollingToken)},
      {R"({"operation":"register","reset":{"username":"u"}})",
       std::string(messages::kMissingCredentials)},
      {R"({"operation":"login"})", std::string(messages::kMissingCredentials)},
      {R"({"operation":"resetstart","reset":{"launcherToken":"t","code":"c","password":"p",
          "username":"u"}})",
       std::string(messages::kMissingResetUsername)},
      {R"({"operation":"resetstart"})", std::string(messages::kMissingResetUsername)},
      {R"({"operation":"resetcomplete","reset":{"username":"u","code":"c"}})",
       std::string(messages::kMissingResetProof)},
  };
  for (const auto& c : cases) {
    auto reply = run(c.request);
    ASSERT_FALSE(reply) << c.request;
    EXPECT_EQ(reply.error(), c.error) << c.request;
  }
  // No request reached the server in any case, so each refusal happens before a connection is
  // made.
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(AccountRequestCommand, HandsBackTheAnswerWithinItsBound) {
  const std::string request = R"({"operation":"register","body":{"username":"u","password":"p"}})";
  auto send_with = [&](test::Reply reply) {
    server_.enqueue("POST", "/api/registrations", std::move(reply));
    return run(request);
  };
  EXPECT_EQ(send_with(test::text_reply(502, "<html>bad gateway</html>", "text/html")).value(),
            (BackendReply{502, nullptr}));
  EXPECT_EQ(send_with(test::json_reply(409, R"({"code":"IDENTITY_CONFLICT"})")).value(),
            (BackendReply{409, {{"code", "IDENTITY_CONFLICT"}}}));

  // 32766 characters plus two quotes make a 32768-byte body, which is accepted; the extra space
  // below makes 32769 bytes.
  const std::string exact = "\"" + std::string(32766, 'a') + "\"";
  EXPECT_EQ(send_with(test::json_reply(200, exact)).value().body, std::string(32766, 'a'));
  // The one-byte overrun is refused whether the length is announced up front or only known from
  // the chunks.
  for (auto framing : {test::Framing::kContentLength, test::Framing::kChunked}) {
    auto over = test::json_reply(200, exact + " ");
    over.framing = framing;
    EXPECT_EQ(send_with(over).error(), messages::kUnexpectedBackendResponse);
  }
}

TEST_F(AccountRequestCommand, LoginSignsOutEvenWhenTheBackendIsDown) {
  test::ClosedPort closed;
  // Nothing listens on the port ClosedPort gives, so the connection fails.
  config_ = test::make_config("http://127.0.0.1:" + std::to_string(closed.port()) + "/");
  signed_in_.sign_in("steve_01");
  auto reply = run(R"({"operation":"login","body":{"username":"u","password":"p"}})");
  EXPECT_EQ(reply.error(), messages::kBackendConnectionFailed);
  EXPECT_FALSE(signed_in_.current());

  // Other operations leave the account alone.
  signed_in_.sign_in("steve_01");
  EXPECT_EQ(run(R"({"operation":"register","body":{"username":"u","password":"p"}})").error(),
            messages::kBackendConnectionFailed);
  EXPECT_EQ(signed_in_.current(), "steve_01");
}

TEST_F(AccountRequestCommand, RefusesABadBackendBase) {
  // The base is refused as an endpoint before anything is sent, and a login still signs the
  // account out in that case.
  config_.backend_base = "http://api.quelmarin.test/";
  signed_in_.sign_in("steve_01");
  EXPECT_EQ(run(R"({"operation":"login","body":{"username":"u","password":"p"}})").error(),
            messages::kInvalidBackendEndpoint);
  EXPECT_FALSE(signed_in_.current());
}

}  // namespace
}  // namespace qm::account
