// The download tests rely on the test server misbehaving exactly as scripted; these check that the
// scripted faults reach a real client as intended.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "network/http.h"
#include "tests/support/http_test_server.h"

namespace qm::network {
namespace {

using test::HttpTestServer;
using test::RecordedRequest;
using test::Reply;
using ::testing::Optional;

HttpRequest get(const HttpTestServer& server, std::string path,
                std::vector<HttpHeader> headers = {}) {
  HttpRequest request;
  request.url = join_url(parse_url(server.base_url()).value(), path).value();
  request.headers = std::move(headers);
  request.use_proxy = false;
  request.total_timeout = std::chrono::seconds(20);
  return request;
}

struct RangeCase {
  const char* range;  // nullptr: no Range header
  long status;
  const char* content_range;
  std::string body;
};

TEST(TestServerFaults, RangeReplyServesTheAskedBytes) {
  HttpTestServer server;
  auto blob = std::make_shared<const std::string>("0123456789");
  server.route_prefix("GET", "/objects/",
                      [blob](const RecordedRequest& r) { return test::range_reply(r, blob); });
  const RangeCase cases[] = {
      {nullptr, 200, nullptr, "0123456789"},    {"bytes=2-5", 206, "bytes 2-5/10", "2345"},
      {"bytes=7-", 206, "bytes 7-9/10", "789"}, {"bytes=8-20", 206, "bytes 8-9/10", "89"},
      {"bytes=10-12", 416, "bytes */10", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range ? c.range : "no range");
    std::vector<HttpHeader> headers;
    if (c.range) headers.push_back({"Range", c.range});
    auto response = send(get(server, "/objects/abc", headers));
    ASSERT_TRUE(response) << describe(response.error());
    EXPECT_EQ(response->status, c.status);
    EXPECT_EQ(response->header("content-range"),
              c.content_range ? std::optional<std::string>(c.content_range) : std::nullopt);
    EXPECT_EQ(response->body, c.body);
  }
}

TEST(TestServerFaults, FlippedByteAndExtraBytesReachTheClient) {
  HttpTestServer server;
  Reply flipped;
  flipped.body = "abcd";
  flipped.flip_byte = 1;
  server.enqueue("GET", "/x", flipped);
  Reply longer;
  longer.body = "abcd";
  longer.extra_bytes = "EXTRA";
  longer.framing = test::Framing::kClose;
  server.enqueue("GET", "/x", longer);

  auto first = send(get(server, "/x"));
  auto second = send(get(server, "/x"));

  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->body, std::string("a") + static_cast<char>(~'b') + "cd");
  EXPECT_EQ(second->body, "abcdEXTRA");
}

TEST(TestServerFaults, AnnouncedLengthLongerThanTheBodyBreaksTheTransfer) {
  HttpTestServer server;
  Reply short_body;
  short_body.body = "abcd";
  short_body.announced_length = 10;
  short_body.close = true;
  server.enqueue("GET", "/x", short_body);

  auto response = send(get(server, "/x"));

  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpErrorKind::kTransfer);
}

TEST(TestServerFaults, GateHoldsRepliesAndConnectionsAreCounted) {
  HttpTestServer server;
  auto gate = std::make_shared<test::Gate>();
  server.route("GET", "/slow", [gate](const RecordedRequest&) {
    Reply reply = test::text_reply(200, "late");
    reply.gate = gate;
    return reply;
  });

  auto first = std::async(std::launch::async, [&] { return send(get(server, "/slow")); });
  auto second = std::async(std::launch::async, [&] { return send(get(server, "/slow")); });
  while (server.request_count() < 2) std::this_thread::yield();
  EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  gate->open();

  EXPECT_THAT(first.get().value().body, "late");
  EXPECT_THAT(second.get().value().body, "late");
  EXPECT_EQ(server.max_concurrent_connections(), 2u);
  auto seen = server.requests();
  EXPECT_NE(seen[0].connection, seen[1].connection);
}

// Turns the reply away at its head, so the client drops the connection in the middle of it.
class RefusingSink final : public BodySink {
 public:
  Result<void> on_head(const HttpHead&) override { return fail("not wanted"); }
  Result<void> on_body(std::string_view) override { return {}; }
};

// The first connection's thread is still waiting to send a body when the client closes it and
// opens the next: only the client's close can tell the server that the first is no longer open.
TEST(TestServerFaults, AConnectionTheClientClosedIsNotCountedWithTheNextOne) {
  HttpTestServer server;
  Reply held = test::text_reply(200, "never sent");
  held.delay_before_body = std::chrono::hours(1);  // until the server stops
  server.enqueue("GET", "/held", held);
  server.route("GET", "/next",
               [](const RecordedRequest&) { return test::text_reply(200, "next"); });

  RefusingSink refusing;
  auto dropped = send_streaming(get(server, "/held"), refusing);
  ASSERT_FALSE(dropped);
  EXPECT_EQ(dropped.error().kind, HttpErrorKind::kAborted);
  auto next = send(get(server, "/next"));
  ASSERT_TRUE(next) << describe(next.error());
  EXPECT_EQ(next->body, "next");

  EXPECT_EQ(server.connections_accepted(), 2u);
  EXPECT_EQ(server.max_concurrent_connections(), 1u);
}

TEST(TestServerFaults, UnroutedPathsAreLoggedAndAnswered404) {
  HttpTestServer server;
  auto response = send(get(server, "/nowhere?q=1"));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 404);
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/nowhere?q=1");
  EXPECT_EQ(seen[0].path(), "/nowhere");
}

}  // namespace
}  // namespace qm::network
