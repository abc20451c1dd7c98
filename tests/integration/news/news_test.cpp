/*
 * Integration tests for launcher_news against a local HTTP test server. Each test either queues
 * one reply on the news path or points the config at a closed port, a TLS fallback server or a
 * refused scheme, then compares the Result. A good feed comes back as compact JSON text. Failures
 * fold into a few fixed texts: kInvalidFeed when the body is not an acceptable feed, and
 * kUnavailable for transport, status, depth and time-out failures. The server records every
 * request, so tests can check method, path and headers.
 */
#include "news/news.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/fake_backend.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_config.h"
#include "tests/support/tls_test_ca.h"
#include "tests/support/wait.h"

namespace qm::news {
namespace {

using test::json_reply;
using test::Reply;
namespace fake = test::fake_backend;

// These are the expected failure texts. kUnavailable covers network, status, depth and time-out
// failures; kInvalidFeed covers an empty, oversized or non-JSON body.
const std::string kUnavailable = "Новости временно недоступны";
const std::string kInvalidFeed = "Некорректная лента новостей";

// Opens depth brackets and closes them again, so nested(3) is "[[[]]]"; the cases expect 128
// levels to pass and 129 to fail.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

class News : public testing::Test {
 protected:
  // The server answers every case but the stalled one: only a hung run reaches the default.
  Result<std::string> fetch(const Reply& reply,
                            std::chrono::milliseconds timeout = test::kPatience) {
    server_.enqueue("GET", fake::kNewsPath, reply);
    return launcher_news(config_, timeout);
  }

  test::HttpTestServer server_;
  // Declared after server_, so the server already exists when the config is built from it.
  Config config_ = test::make_config(server_);
};

TEST_F(News, TheFeedIsPassedThroughAsSent) {
  const std::string feed = fake::news_feed();
  Result<std::string> answer = fetch(json_reply(200, feed));
  ASSERT_TRUE(answer) << answer.error();
  // Compared as parsed JSON because the answer is re-serialised compactly with sorted keys, as the
  // second table case shows.
  EXPECT_EQ(nlohmann::json::parse(*answer), nlohmann::json::parse(feed));

  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/api/launcher/news");
  // Unlike the profile change requests, the news request carries neither Authorization nor
  // Cache-Control.
  EXPECT_FALSE(requests[0].header("Authorization"));
  EXPECT_FALSE(requests[0].header("Cache-Control"));
}

TEST_F(News, RepliesAndTheirAnswers) {
  // 1048574 filler bytes plus two quotes make 1048576 bytes, exactly 1 MiB; the next case adds one
  // space to reach 1048577.
  const std::string exactly_1_mib = "\"" + std::string(1048574, 'x') + "\"";
  Reply chunked = json_reply(200, R"([{"id":1}])");
  chunked.framing = test::Framing::kChunked;
  Reply redirect = json_reply(301, "[]");
  redirect.set_header("Location", server_.base_url() + "elsewhere");
  struct Case {
    std::string name;
    Reply reply;
    Result<std::string> answer;
  };
  const Case cases[] = {
      {"empty array", json_reply(200, "[]"), "[]"},
      {"object, keys sorted", json_reply(200, R"( {"b":1, "a":[2, 3]} )"), R"({"a":[2,3],"b":1})"},
      {"chunked", chunked, R"([{"id":1}])"},
      {"204 with an empty body", json_reply(204, ""), fail(kInvalidFeed)},
      {"exactly 1 MiB", json_reply(200, exactly_1_mib), exactly_1_mib},
      {"1 MiB and a byte", json_reply(200, exactly_1_mib + " "), fail(kInvalidFeed)},
      {"empty body", json_reply(200, ""), fail(kInvalidFeed)},
      {"not JSON", json_reply(200, "nope"), fail(kInvalidFeed)},
      {"128 levels deep", json_reply(200, nested(128)), nested(128)},
      {"129 levels deep", json_reply(200, nested(129)), fail(kUnavailable)},
      {"300000 levels deep", json_reply(200, nested(300000)), fail(kUnavailable)},
      {"deep and broken", json_reply(200, nested(300000).substr(0, 400000)), fail(kUnavailable)},
      {"broken before it gets deep", json_reply(200, "[[x" + nested(300)), fail(kInvalidFeed)},
      {"304", json_reply(304, ""), fail(kUnavailable)},
      {"404", json_reply(404, "[]"), fail(kUnavailable)},
      {"500", json_reply(500, "[]"), fail(kUnavailable)},
      {"500 with 2 MiB", json_reply(500, std::string(2 << 20, 'x')), fail(kUnavailable)},
      {"redirect", redirect, fail(kUnavailable)},
      {"cut short",
       [] {
         Reply cut = json_reply(200, "[1,2,3,4,5,6]");
         cut.cut_after = 4;
         return cut;
       }(),
       fail(kUnavailable)},
  };
  for (const Case& c : cases) {
    // All cases share one server, so each fetch queues its own reply before calling launcher_news.
    EXPECT_EQ(fetch(c.reply), c.answer) << c.name;
  }
  // Every recorded request went to the news path, so the 301 to "elsewhere" was never followed.
  for (const auto& request : server_.requests()) EXPECT_EQ(request.path(), fake::kNewsPath);
}

TEST_F(News, AServerThatStallsAfterItsHeadersRunsIntoTheTimeOut) {
  Reply stalled = json_reply(200, "[]");
  stalled.delay_before_body = std::chrono::seconds(60);  // the server's stop cuts it short
  // The 300 ms limit, not the 60 s stall, must end the call.
  EXPECT_EQ(fetch(stalled, std::chrono::milliseconds(300)), fail(kUnavailable));
}

TEST_F(News, ABackendThatCannotBeReachedGivesTheUnavailableText) {
  test::ClosedPort down;
  config_ = test::make_config("http://127.0.0.1:" + std::to_string(down.port()) + "/");
  EXPECT_EQ(launcher_news(config_), fail(kUnavailable));
}

TEST_F(News, TheFallbackAddressIsNeverUsed) {
  test::TestCa ca;
  test::HttpTestServer fallback({.tls = ca.issue_backend()});
  fallback.route("GET", fake::kNewsPath,
                 [](const test::RecordedRequest&) { return json_reply(200, "[]"); });
  test::ClosedPort refused;
  config_ = test::make_config(fallback, &ca);
  // Backend traffic goes to a refused port while a working TLS server sits at fallback_address;
  // the call must fail without ever touching the fallback.
  config_.connect_to = {"backend.test:443:127.0.0.1:" + std::to_string(refused.port())};
  config_.fallback_address = "127.0.0.1:" + std::to_string(fallback.port());
  EXPECT_EQ(launcher_news(config_), fail(kUnavailable));
  EXPECT_EQ(fallback.request_count(), 0u);
}

TEST_F(News, ARefusedBackendBaseGivesItsOwnText) {
  config_.backend_base = "ftp://127.0.0.1/";
  // An ftp base is refused before any request is made, with its own text rather than kUnavailable.
  EXPECT_EQ(launcher_news(config_), fail("Invalid Backend endpoint"));
  EXPECT_EQ(server_.request_count(), 0u);
}

}  // namespace
}  // namespace qm::news
