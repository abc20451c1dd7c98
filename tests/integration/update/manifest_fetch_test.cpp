/*
 * Tests for fetch_manifest through a ReleaseClient built against a loopback HttpTestServer, with a
 * RecordingSleeper so that pauses are recorded, not slept. The first test checks that a failure
 * repeated on every attempt gives four requests, pauses of 500, 1000 and 1500 ms, and the text of
 * the last failure. The other tests check that a redirect is not followed, that a body of exactly
 * 16 MiB is accepted and is requested with Cache-Control set to no-cache, and that a success after
 * earlier failures ends the retries.
 */
#include "update/manifest_fetch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/fake_clock.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_config.h"
#include "update/release.h"

namespace qm::update {
namespace {

using std::chrono::milliseconds;
using test::Reply;

// 16777216 bytes is 16 MiB, the largest manifest body accepted.
constexpr std::size_t kBound = 16777216;
const std::string kPath = "/releases/channels/alpha/manifest.json";

class ManifestFetch : public ::testing::Test {
 protected:
  Result<std::string> fetch() {
    Config config = test::make_config(server_);
    config.release_public_key = std::string(64, '0');
    auto client = ReleaseClient::build(config, sleeper_);
    return fetch_manifest(*client, release_channel(config).value());
  }
  std::size_t manifest_requests() const { return server_.requests_to(kPath).size(); }

  test::HttpTestServer server_;
  test::RecordingSleeper sleeper_;
};

TEST_F(ManifestFetch, EveryAttemptFailingGivesTheLastTextAfterThreePauses) {
  struct Case {
    const char* name;
    Reply reply;
    std::string text;
  };
  Reply redirect = test::text_reply(302, "");
  redirect.set_header("Location", "/elsewhere");
  Reply chunked_over = test::text_reply(200, std::string(kBound + 1, ' '));
  // Chunked framing sends no Content-Length. The limit must be enforced while the body is read,
  // one byte past 16 MiB.
  chunked_over.framing = test::Framing::kChunked;
  const Case cases[] = {
      {"404", test::text_reply(404, "missing"), "Manifest: HTTP 404"},
      {"302 is not followed", redirect, "Manifest: HTTP 302"},
      {"chunked body over 16 MiB", chunked_over, "Manifest слишком большой"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = manifest_requests();
    const std::size_t sleeps_before = sleeper_.sleeps().size();
    // The route is replaced for each case, so every attempt within the case gets the same reply.
    server_.route("GET", kPath, [&](const auto&) { return c.reply; });

    auto result = fetch();

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.text);
    EXPECT_EQ(manifest_requests() - before, 4u);
    const auto sleeps = sleeper_.sleeps();
    EXPECT_EQ(
        std::vector<milliseconds>(sleeps.begin() + static_cast<long>(sleeps_before), sleeps.end()),
        (std::vector<milliseconds>{milliseconds(500), milliseconds(1000), milliseconds(1500)}));
  }
  // The 302 case made no request to its Location, so every request went to the manifest path.
  EXPECT_EQ(server_.request_count(), manifest_requests());  // nothing went to "/elsewhere"
}

TEST_F(ManifestFetch, BodyOfExactlySixteenMebibytesIsAcceptedWithoutCaching) {
  // Two bytes of "{}" plus kBound minus 2 spaces makes exactly kBound bytes.
  const std::string body = "{}" + std::string(kBound - 2, ' ');
  server_.route("GET", kPath, [&](const auto&) { return test::json_reply(200, body); });

  auto result = fetch();

  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, body);
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(server_.requests()[0].header("Cache-Control"), "no-cache");
  EXPECT_TRUE(sleeper_.sleeps().empty());
}

TEST_F(ManifestFetch, LaterAttemptSucceedsAfterFailures) {
  // Enqueued replies are served before the route: first a 503, then a body cut after 10 of its
  // 1000 bytes, then "{}". That is two failures, and so two pauses.
  server_.enqueue("GET", kPath, test::text_reply(503, "busy"));
  Reply cut = test::json_reply(200, std::string(1000, ' '));
  cut.cut_after = 10;
  server_.enqueue("GET", kPath, cut);
  server_.route("GET", kPath, [](const auto&) { return test::json_reply(200, "{}"); });

  auto result = fetch();

  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, "{}");
  EXPECT_EQ(sleeper_.sleeps(), (std::vector<milliseconds>{milliseconds(500), milliseconds(1000)}));
}

}  // namespace
}  // namespace qm::update
