/*
 * Tests how the server status is found from two sources: the backend's HTTPS status API, and a
 * ping of the game server at the port in the config. An API answer of ONLINE, OFFLINE or UNKNOWN
 * is taken as it stands and leaves the game server alone. Any refused or malformed API reply falls
 * back to a ping. The server_status command turns the result into JSON and refreshes a
 * PlayerCountCache: it stores the counts of an online status and empties the cache otherwise. When
 * both sources fail, the command replies with the default status.
 */
#include "server_status/status.h"

#include <gtest/gtest.h>

#include "tests/support/fake_backend.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_game_server.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_config.h"
#include "tests/support/tls_test_ca.h"
#include "tests/support/wait.h"

namespace qm::server_status {
namespace {

using test::fake_backend::kServerStatusPath;

// The reply when nothing is known: state "unknown" and null counts and ping.
constexpr char kDefaultJson[] =
    R"({"state":"unknown","label":"Нет связи с сервером","playersOnline":null,"playersMax":null,"ping":null,"message":"Альфа тестирование"})";

// Counts that the tests put in the cache beforehand, so that a reply can be seen to clear them.
ServerStatus online_for_test() {
  ServerStatus status = default_status();
  status.players_online = 1;
  status.players_max = 2;
  return status;
}

// The backend on loopback, and the game server at the backend's host on the game port.
class StatusSourcesTest : public ::testing::Test {
 protected:
  StatusSourcesTest()
      : game_(ca_.issue({"localhost"}, {"127.0.0.1"}),
              {test::status_frame(R"({"players":{"online":3,"max":20}})")}) {
    config_ = test::make_config(backend_);
    // The ping goes to the backend's host on this port, so it must point at the fake.
    config_.game_tls_port = game_.port();
    sources_.config = &config_;
    sources_.trust = *TrustStore::from_pem(ca_.certificate_pem());
    // Both servers answer: only a hung run reaches these.
    sources_.api_limits = patient_api_;
    sources_.ping_limits = {.connect_budget = test::kPatience,
                            .per_address = test::kPatience,
                            .overall = test::kPatience};
  }

  // Replaces the route each time, so a loop can change the backend's reply between cases.
  void answer(test::Reply reply) {
    backend_.route("GET", kServerStatusPath,
                   [reply](const test::RecordedRequest&) { return reply; });
  }

  // The command's reply, with the cache it refreshed.
  std::string command() {
    return server_status([&] { return query_server_status(sources_); }, cache_, clock_);
  }

  const StatusApiLimits patient_api_{.connect = test::kPatience, .total = test::kPatience};
  test::TestCa ca_;
  test::HttpTestServer backend_;
  test::FakeGameServer game_;
  Config config_;
  StatusSources sources_;
  PlayerCountCache cache_;
  test::ManualClock clock_;
};

TEST_F(StatusSourcesTest, AnswersTheApisOnlineStatusWithoutAPing) {
  answer(test::fake_backend::server_status("ONLINE", 12, 100));
  EXPECT_EQ(
      command(),
      R"({"state":"online","label":"Сервер работает","playersOnline":12,"playersMax":100,"ping":null,"message":"Альфа тестирование"})");
  // No connection reached the game server, so an ONLINE answer needs no ping.
  EXPECT_EQ(game_.connections(), 0u);
  EXPECT_EQ(cache_.recent(clock_.monotonic_now()), (PlayerCounts{12, 100}));
}

TEST_F(StatusSourcesTest, TakesOfflineAndUnknownAsTheAnswer) {
  answer(test::fake_backend::server_status("OFFLINE", 12, 100));
  // The OFFLINE reply still carries counts 12 and 100. They must not reach the JSON, and the cache
  // filled here must be emptied.
  cache_.store(online_for_test(), clock_.monotonic_now());
  EXPECT_EQ(
      command(),
      R"({"state":"offline","label":"Сервер выключен","playersOnline":null,"playersMax":null,"ping":null,"message":"Альфа тестирование"})");
  EXPECT_FALSE(cache_.recent(clock_.monotonic_now()));
  answer(test::fake_backend::server_status("UNKNOWN"));
  EXPECT_EQ(command(), kDefaultJson);
  EXPECT_EQ(game_.connections(), 0u);
}

TEST_F(StatusSourcesTest, PingsTheGameServerWhenTheApiGivesNoUsableAnswer) {
  const std::string padded_ok = R"({"state":"ONLINE","playersOnline":1,"playersMax":2})";
  struct Case {
    const char* name;
    test::Reply reply;
    std::string reason;  // what fetch_status_https says
  };
  test::Reply too_long =
      test::json_reply(200, padded_ok + std::string(4097 - padded_ok.size(), ' '));
  test::Reply redirect = test::json_reply(301, "");
  redirect.headers.push_back({"Location", "/elsewhere"});
  const std::vector<Case> cases = {
      {"lower-case state", test::fake_backend::server_status("online", 1, 2), "Invalid state"},
      {"no state", test::json_reply(200, R"({"playersOnline":1})"), "Invalid state"},
      {"not an object", test::json_reply(200, R"(["ONLINE"])"), "Invalid state"},
      {"max 0", test::fake_backend::server_status("ONLINE", 1, 0), "Invalid maximum"},
      {"no max", test::fake_backend::server_status("ONLINE", 1), "Invalid maximum"},
      {"online 1000001", test::fake_backend::server_status("ONLINE", 1000001, 2), "Invalid count"},
      {"online 5.0",
       test::json_reply(200, R"({"state":"ONLINE","playersOnline":5.0,"playersMax":9})"),
       "Invalid count"},
      {"online -1",
       test::json_reply(200, R"({"state":"ONLINE","playersOnline":-1,"playersMax":9})"),
       "Invalid count"},
      {"204", test::json_reply(204, ""), "Invalid status"},
      {"301", redirect, "HTTPS status unavailable"},
      {"500", test::json_reply(500, R"({"state":"ONLINE"})"), "HTTPS status unavailable"},
      {"4097 bytes", too_long, "Status too large"},
      {"not JSON", test::json_reply(200, "ONLINE"), "Invalid status"},
  };
  for (const Case& c : cases) {
    answer(c.reply);
    // Checks first that the API alone fails with the expected reason, so the ping that follows is
    // known to be a fallback.
    auto fetched = fetch_status_https(config_, patient_api_);
    ASSERT_FALSE(fetched) << c.name;
    EXPECT_EQ(fetched.error(), c.reason) << c.name;
    // Counts connections before the query so that each case must add exactly one ping.
    const std::size_t pings = game_.connections();
    ServerStatus status = query_server_status(sources_);
    EXPECT_EQ(game_.connections(), pings + 1) << c.name;
    EXPECT_EQ(status.state, "online") << c.name;
    EXPECT_EQ(status.players_online, 3u) << c.name;
    EXPECT_EQ(status.players_max, 20u) << c.name;
    EXPECT_TRUE(status.ping) << c.name;
  }
}

TEST_F(StatusSourcesTest, ParsesABodyOfExactlyFourKilobytes) {
  const std::string body = R"({"state":"ONLINE","playersOnline":1,"playersMax":2})";
  // Exactly 4096 bytes are parsed, so the size limit includes 4096 itself.
  answer(test::json_reply(200, body + std::string(4096 - body.size(), ' ')));
  auto fetched = fetch_status_https(config_, patient_api_);
  ASSERT_TRUE(fetched) << fetched.error();
  EXPECT_EQ(fetched->players_max, 2u);
}

TEST_F(StatusSourcesTest, AnswersTheDefaultWhenBothSourcesFail) {
  answer(test::json_reply(500, ""));
  test::ClosedPort no_game;
  // Nothing listens on this port, so the ping fails as well.
  config_.game_tls_port = no_game.port();
  cache_.store(online_for_test(), clock_.monotonic_now());
  EXPECT_EQ(command(), kDefaultJson);
  // The failure of both sources also empties the cache filled above.
  EXPECT_FALSE(cache_.recent(clock_.monotonic_now()));
}

TEST_F(StatusSourcesTest, FailsUnavailableWhenTheBackendCannotBeReached) {
  test::ClosedPort closed;
  auto fetched = fetch_status_https(
      test::make_config("http://127.0.0.1:" + std::to_string(closed.port()) + "/"), patient_api_);
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error(), "HTTPS unavailable");
}

}  // namespace
}  // namespace qm::server_status
