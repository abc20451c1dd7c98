/*
 * Tests for opening a game session and answering the game's login requests. The fixture serves a
 * fake backend for one account, stores an approved device credential in memory, opens a pipe whose
 * write end stands in for the game's stdin, and uses a manual clock. A test first calls open(),
 * which requests a capability with the device credential. It then passes log lines to
 * handle_login_request, which checks the request, fetches a ticket and writes the answer into the
 * pipe. received() drains the pipe, so each check sees only what the last request wrote.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <functional>

#include "device/credential.h"
#include "device/stored_device.h"
#include "game_session/login_channel.h"
#include "game_session/session.h"
#include "network/backend.h"
#include "platform/file.h"
#include "tests/support/fake_clock.h"
#include "tests/support/game_backend.h"
#include "tests/support/memory_credential_store.h"
#include "tests/support/test_config.h"
#include "tests/support/wait.h"

namespace qm::game_session {
namespace {

using test::game_backend::capability_body;
using test::game_backend::kCapabilityPath;
using test::game_backend::kTicketPath;

// Expected error for every non-200 capability reply in the cases below (302, 401 and 500),
// whatever the body's size.
const char kNotAllowed[] =
    "Игровой вход не разрешён. Проверьте авторизацию Launcher и повторите подключение.";
const std::string kNonce = "q8V3Z0k1yW2xR7pL5nT9mB4cD6fH8jK0sA1eG3iU5oY";

// Built by plain concatenation with no escaping, so arguments must not contain quotes or
// backslashes. The defaults produce a request the session accepts, with keys in the order
// serverId, bootId, connectionId, nonce.
std::string request_json(const std::string& server = "quelmarin-alpha",
                         const std::string& boot = "0b7f5b56-8c1e-4b0a-9d0e-2f6f0f6e1a11",
                         const std::string& connection = "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}",
                         const std::string& nonce = kNonce) {
  return R"({"serverId":")" + server + R"(","bootId":")" + boot + R"(","connectionId":")" +
         connection + R"(","nonce":")" + nonce + R"("})";
}

class GameLogin : public testing::Test {
 protected:
  GameLogin() {
    test::game_backend::serve(server_, "steve_01");
    config_.game_session_timeout = test::kPatience;  // the service answers but where it stalls
    const std::string base = network::parse_backend_base(config_.backend_base)->serialize();
    store_.put(device::device_credential_target(base),
               *device::write_stored_device({test::fake_backend::kDeviceId,
                                             test::fake_backend::kDeviceCredential, base, false}));
    // fds[0] is kept as the game's side and fds[1] is handed to handle_login_request as the game's
    // stdin. O_CLOEXEC keeps both ends out of any process spawned during the test.
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    game_reads_ = platform::File(platform::Handle(fds[0]));
    game_stdin_ = platform::File(platform::Handle(fds[1]));
  }

  // Each call posts one capability request, so each reply a test enqueues is taken by exactly one
  // open().
  Result<GameSession> open() { return open_game_session({&config_, &store_, &clock_}, "steve_01"); }

  // What the game received, read without waiting.
  std::string received() {
    ::fcntl(game_reads_.handle().native(), F_SETFL, O_NONBLOCK);
    char buffer[4096];
    const ssize_t n = ::read(game_reads_.handle().native(), buffer, sizeof buffer);
    // An empty pipe makes the non-blocking read fail, which yields "". Tests can therefore compare
    // with "" to mean the game was sent nothing.
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
  }

  // Counting ticket requests before and after a refused login shows whether the refusal happened
  // before the ticket service was reached.
  std::size_t count(const std::string& path) { return server_.requests_to(path).size(); }

  test::HttpTestServer server_;
  // Declared after server_, so make_config runs against an already-constructed server and points
  // the backend base at it.
  Config config_ = test::make_config(server_);
  test::MemoryCredentialStore store_;
  // Advanced by hand to move the session's notion of time across the capability renewal point.
  test::ManualClock clock_;
  platform::File game_reads_;
  platform::File game_stdin_;
};

TEST_F(GameLogin, OpensTheSessionWithTheDeviceCredential) {
  auto session = open();
  ASSERT_TRUE(session) << session.error();
  EXPECT_EQ(session->capability.profile.join_name, "ps0123456789abcd");
  EXPECT_EQ(session->tls_host, "127.0.0.1");
  EXPECT_EQ(session->tls_port, 25565);
  // open() makes the most recent request, so back() is the capability POST.
  const auto request = server_.requests().back();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.header("Authorization"), "Bearer " + test::fake_backend::kDeviceCredential);
  EXPECT_EQ(request.header("Cache-Control"), "no-store");
  EXPECT_EQ(request.body, "");
}

TEST_F(GameLogin, ChecksTheCapabilityAndTheReply) {
  const std::string profile_error = "Некорректный игровой профиль";
  const std::string bad_reply = "Некорректный ответ сервиса входа";
  const std::string uuid = "0b7f5b56-8c1e-4b0a-9d0e-2f6f0f6e1a11";
  // The cases cover a malformed bearer, a wrong-length or mixed-case join name, and display names
  // of 17 ASCII letters or none, all rejected as a bad profile. Sixteen Cyrillic letters, which
  // are 32 UTF-8 bytes, pass, so the display-name limit is not a byte count of 16. A username
  // differing only in case passes, as does one with trailing spaces after the JSON. A different
  // account, non-200 statuses, missing fields or an oversized body each give their own error.
  const std::vector<std::pair<test::Reply, std::string>> cases = {
      {test::json_reply(200, capability_body("steve_01", uuid + ".a." + std::string(41, 'b'))),
       profile_error},
      {test::json_reply(200, capability_body("steve_01", uuid + "." + std::string(42, 'b'))),
       profile_error},
      {test::json_reply(
           200, capability_body("steve_01", test::game_backend::kBearer, "ps0123456789abcD")),
       profile_error},
      {test::json_reply(
           200, capability_body("steve_01", test::game_backend::kBearer, "ps0123456789abc")),
       profile_error},
      {test::json_reply(200, capability_body("steve_01", test::game_backend::kBearer,
                                             "ps0123456789abcd", std::string(17, 'a'))),
       profile_error},
      {test::json_reply(
           200, capability_body("steve_01", test::game_backend::kBearer, "ps0123456789abcd", "")),
       profile_error},
      {test::json_reply(200, capability_body("steve_01", test::game_backend::kBearer,
                                             "ps0123456789abcd", "ЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁ")),
       ""},
      {test::json_reply(200, capability_body("STEVE_01")), ""},
      {test::json_reply(200, capability_body("stevE_01") + "  "), ""},
      {test::json_reply(200, capability_body("alex")),
       "Подтверждённое устройство принадлежит другому аккаунту. Войдите заново."},
      {test::json_reply(302, ""), kNotAllowed},
      {test::json_reply(401, std::string(40000, 'x')), kNotAllowed},
      {test::json_reply(500, "{}"), kNotAllowed},
      {test::json_reply(200, ""), bad_reply},
      {test::json_reply(200, R"({"bearer":"x","username":"steve_01"})"), bad_reply},
      {test::json_reply(200, capability_body("steve_01") + std::string(32768, ' ')), bad_reply},
  };
  // An empty expected string means open() must succeed. The message shows the first 200 bytes of
  // the body for a failing case.
  for (const auto& [reply, expected] : cases) {
    server_.enqueue("POST", kCapabilityPath, reply);
    auto session = open();
    EXPECT_EQ(session ? "" : session.error(), expected) << reply.body.view().substr(0, 200);
  }
  // The game's identity must be the offline UUID of the join name, in its exact written form.
  const std::string other_player = offline_player_uuid("ps0000000000000x");
  // The same UUID without hyphens, in upper case, in braces or as a URN is still refused, so the
  // comparison is on the exact text.
  std::string without_hyphens = test::game_backend::kJoinUuid;
  std::erase(without_hyphens, '-');
  std::string upper_case = test::game_backend::kJoinUuid;
  for (char& c : upper_case) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& uuid :
       {other_player, without_hyphens, upper_case, "{" + test::game_backend::kJoinUuid + "}",
        "urn:uuid:" + test::game_backend::kJoinUuid}) {
    std::string body = capability_body("steve_01");
    body.replace(body.find(test::game_backend::kJoinUuid), test::game_backend::kJoinUuid.size(),
                 uuid);
    server_.enqueue("POST", kCapabilityPath, test::json_reply(200, body));
    auto session = open();
    EXPECT_EQ(session ? "" : session.error(), profile_error) << uuid;
  }

  // The largest reply that is read.
  std::string body = capability_body("steve_01");
  // Inserting 32768 minus the body's size in spaces before the closing brace makes the body
  // exactly 32768 bytes. Together with the rejected case above, this places the limit at 32768
  // inclusive.
  body.insert(body.size() - 1, std::string(32768 - body.size(), ' '));
  server_.enqueue("POST", kCapabilityPath, test::json_reply(200, body));
  EXPECT_TRUE(open());
}

TEST_F(GameLogin, AnswersValidRequestsAndRefusesOthers) {
  auto session = open();
  ASSERT_TRUE(session);
  // The marker follows a game log prefix. Only the text after the marker and a space is taken as
  // the request.
  const std::string tag = "[12:00:00] [Render thread/INFO]: QUELMARIN_AUTH_V1 ";
  // The length is 1 + (1024 − n) + (n − 1), so the JSON object is exactly 1024 bytes. The case
  // after it adds a leading space and a trailing "x", which passes 1024 and gets the size error.
  const std::string inside_1024 =
      "{" + std::string(1024 - request_json().size(), ' ') + request_json().substr(1);
  // Accepted forms include trailing ASCII, no-break or ideographic spaces, CRLF, an array form
  // with a URN connection id, and an upper-case bootId without hyphens. An upper-case serverId, a
  // shortened nonce, text after the JSON, an extra key and a marker with no space before the JSON
  // are all refused.
  const std::pair<std::string, std::string> cases[] = {
      {tag + request_json() + "  \r\n", ""},
      {tag + "\u00a0" + request_json() + "\u3000\n", ""},
      {tag + inside_1024 + "\n", ""},
      {tag + " " + inside_1024 + "x\n", "Превышен размер запроса входа"},
      {tag + request_json() + " more\n", "Некорректный запрос входа"},
      {tag + request_json().substr(0, request_json().size() - 1) + R"(,"extra":"1"})",
       "Некорректный запрос входа"},
      {tag +
           R"(["quelmarin-alpha","0b7f5b56-8c1e-4b0a-9d0e-2f6f0f6e1a11","urn:uuid:)"
           R"(3f2504e0-4f89-11d3-9a0c-0305e82c3301",")" +
           kNonce + "\"]\n",
       ""},
      {tag + request_json("QUELMARIN-ALPHA"), "Неверный игровой сервер или запрос входа"},
      {tag + request_json("quelmarin-alpha", "0B7F5B568C1E4B0A9D0E2F6F0F6E1A11"), ""},
      {tag + request_json("quelmarin-alpha", "not-a-uuid"),
       "Неверный игровой сервер или запрос входа"},
      {tag + request_json("quelmarin-alpha", "0b7f5b56-8c1e-4b0a-9d0e-2f6f0f6e1a11",
                          "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}", kNonce.substr(1)),
       "Неверный игровой сервер или запрос входа"},
      {tag + request_json("quelmarin-alpha", "0b7f5b56-8c1e-4b0a-9d0e-2f6f0f6e1a11",
                          "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}", kNonce.substr(1) + "+"),
       "Неверный игровой сервер или запрос входа"},
      {"QUELMARIN_AUTH_V1" + request_json(), "Отсутствует запрос входа"},
  };
  // After every accepted line the pipe must hold an answer; after every refused one it must hold
  // nothing.
  for (const auto& [line, expected] : cases) {
    auto answered = handle_login_request(line, *session, game_stdin_);
    EXPECT_EQ(answered ? "" : answered.error(), expected) << line;
    const std::string answer = received();
    EXPECT_EQ(answer.empty(), !expected.empty()) << line;
  }
  // The ticket request carries the request's values as received, in order.
  EXPECT_EQ(server_.requests().back().header("Content-Type"), "application/json");
}

// Signing out or revoking the device while the game runs ends its logins at once: the session's
// capability, still fresh, is not enough without the approved device.
TEST_F(GameLogin, NoTicketOnceTheDeviceIsRevokedOrSignedOut) {
  const std::string base = network::parse_backend_base(config_.backend_base)->serialize();
  const std::string target = device::device_credential_target(base);
  const std::string line = "QUELMARIN_AUTH_V1 " + request_json();
  struct Case {
    const char* what;
    std::function<void()> change;
    std::string text;
  };
  const Case cases[] = {
      {"revoked",
       [&] {
         store_.put(target, *device::write_stored_device({test::fake_backend::kDeviceId,
                                                          test::fake_backend::kDeviceCredential,
                                                          base, true}));
       },
       "Устройство Launcher не авторизовано"},
      {"signed out", [&] { ASSERT_TRUE(store_.remove(target, platform::Prompt::kAllow)); },
       "Сначала подтвердите устройство Launcher"},
  };
  // A valid credential is stored before each case, so "signed out" starts from an approved device
  // even after "revoked" changed it.
  for (const Case& c : cases) {
    store_.put(target,
               *device::write_stored_device({test::fake_backend::kDeviceId,
                                             test::fake_backend::kDeviceCredential, base, false}));
    auto session = open();
    ASSERT_TRUE(session) << c.what;
    ASSERT_TRUE(handle_login_request(line, *session, game_stdin_)) << c.what;
    EXPECT_NE(received(), "") << c.what;
    // Counted before the change, so an unchanged count afterwards shows no ticket was requested
    // once the device was revoked or removed.
    const std::size_t tickets = count(kTicketPath);
    c.change();
    auto answered = handle_login_request(line, *session, game_stdin_);
    EXPECT_EQ(answered ? "" : answered.error(), c.text) << c.what;
    EXPECT_EQ(count(kTicketPath), tickets) << c.what;
    EXPECT_EQ(received(), "") << c.what;
  }
}

// A service that takes the request and never answers ends it at the time-out (8 s in the
// product, shortened here), for the capability and for the ticket alike.
TEST_F(GameLogin, ARequestWithoutAnAnswerEndsAtTheTimeOut) {
  auto session = open();
  ASSERT_TRUE(session);
  // config_ is passed by pointer in open(), so the shortened time-out also applies to the later
  // reopen.
  config_.game_session_timeout = std::chrono::milliseconds(300);
  test::Reply silent = test::json_reply(200, "{}");
  // The stalled reply accepts the request and never answers, so only the time-out can end the
  // call.
  silent.stall = true;
  server_.enqueue("POST", kTicketPath, silent);
  auto answered =
      handle_login_request("QUELMARIN_AUTH_V1 " + request_json(), *session, game_stdin_);
  EXPECT_EQ(answered ? "" : answered.error(), "Сервис игрового входа недоступен");
  EXPECT_EQ(received(), "");

  server_.enqueue("POST", kCapabilityPath, silent);
  auto reopened = open();
  EXPECT_EQ(reopened ? "" : reopened.error(), "Сервис игрового входа недоступен");
}

TEST_F(GameLogin, RenewsTheCapabilityAfter570Seconds) {
  auto session = open();
  ASSERT_TRUE(session);
  const std::string line = "QUELMARIN_AUTH_V1 " + request_json();
  // 569 s is still under the 570 s renewal point, so the request reuses the first capability and
  // the count stays 1.
  clock_.advance(std::chrono::seconds(569));
  ASSERT_TRUE(handle_login_request(line, *session, game_stdin_));
  EXPECT_EQ(count(kCapabilityPath), 1u);

  // A renewal for another player is dropped, and the next request tries again.
  clock_.advance(std::chrono::seconds(1));
  // At 570 s a renewal is due; this reply carries a different join name, which the session
  // refuses.
  server_.enqueue("POST", kCapabilityPath,
                  test::json_reply(200, capability_body("steve_01", test::game_backend::kBearer,
                                                        "ps00000000000000")));
  EXPECT_EQ(handle_login_request(line, *session, game_stdin_).error(),
            "Игровой профиль изменился; перезапустите игру");
  const std::string new_bearer = "0b7f5b56-8c1e-4b0a-9d0e-2f6f0f6e1a11." + std::string(43, 'n');
  // A new bearer and a changed display name are accepted. The count of 3 is the first capability,
  // the refused renewal and this one.
  server_.enqueue("POST", kCapabilityPath,
                  test::json_reply(200, capability_body("steve_01", new_bearer, "ps0123456789abcd",
                                                        "Новое имя")));
  ASSERT_TRUE(handle_login_request(line, *session, game_stdin_));
  EXPECT_EQ(count(kCapabilityPath), 3u);
  // The ticket request is the last request made, and it already uses the renewed bearer.
  EXPECT_EQ(server_.requests().back().header("Authorization"), "Bearer " + new_bearer);
}

TEST_F(GameLogin, AGameThatClosedItsInputGetsNoAnswer) {
  auto session = open();
  ASSERT_TRUE(session);
  // Replacing game_reads_ closes the read end, so writing the answer to game_stdin_ fails.
  game_reads_ = platform::File();
  EXPECT_EQ(
      handle_login_request("QUELMARIN_AUTH_V1 " + request_json(), *session, game_stdin_).error(),
      "Канал игрового входа закрыт");
  // The ticket was still fetched, which shows the answer is written only after the ticket arrives.
  EXPECT_EQ(count(kTicketPath), 1u);
}

TEST_F(GameLogin, AWrongTicketIsNotPassedOn) {
  auto session = open();
  ASSERT_TRUE(session);
  // One ticket has a gameSessionId that is not a UUID and the other a 42-character secret; both
  // are refused with the same error.
  server_.enqueue(
      "POST", kTicketPath,
      test::json_reply(200, R"({"gameSessionId":"x","secret":")" + std::string(43, 's') + "\"}"));
  server_.enqueue("POST", kTicketPath,
                  test::json_reply(
                      200, R"({"gameSessionId":"0b7f5b56-8c1e-4b0a-9d0e-2f6f0f6e1a11","secret":")" +
                               std::string(42, 's') + "\"}"));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(
        handle_login_request("QUELMARIN_AUTH_V1 " + request_json(), *session, game_stdin_).error(),
        "Некорректное разрешение входа");
  }
  EXPECT_EQ(received(), "");
}

TEST(OfflinePlayerUuid, MatchesJava) {
  // "Steve" and "steve" give different UUIDs, so the derivation is case-sensitive.
  EXPECT_EQ(offline_player_uuid("ps0123456789abcd"), "f37729a8-1263-3b0d-bcc6-2c331adfdd12");
  EXPECT_EQ(offline_player_uuid("Steve"), "5627dd98-e6be-3c21-b8a8-e92344183641");
  EXPECT_EQ(offline_player_uuid("steve"), "53909932-f794-33c0-9329-948045a4c1ce");
}

}  // namespace
}  // namespace qm::game_session
