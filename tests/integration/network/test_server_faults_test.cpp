// The download tests rely on the test server misbehaving exactly as scripted; these check that the
// scripted faults reach a real client as intended.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "network/http.h"
#include "platform/socket.h"
#include "tests/support/http_test_server.h"
#include "tests/support/wait.h"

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
  request.total_timeout = test::kPatience;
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

// Five clients held at once by the gate: each is in use until its reply has left: all five count.
TEST(TestServerFaults, GateHoldsRepliesAndConnectionsAreCounted) {
  HttpTestServer server;
  auto gate = std::make_shared<test::Gate>();
  server.route("GET", "/slow", [gate](const RecordedRequest&) {
    Reply reply = test::text_reply(200, "late");
    reply.gate = gate;
    return reply;
  });

  std::vector<std::future<HttpResult<HttpResponse>>> clients;
  for (int i = 0; i < 5; ++i) {
    clients.push_back(std::async(std::launch::async, [&] { return send(get(server, "/slow")); }));
  }
  const bool all_held =
      test::wait_until([&] { return server.request_count() == 5; }, test::kPatience);
  EXPECT_EQ(clients[0].wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  gate->open();
  ASSERT_TRUE(all_held);

  for (auto& client : clients) EXPECT_THAT(client.get().value().body, "late");
  EXPECT_EQ(server.max_concurrent_connections(), 5u);
  std::set<std::size_t> connections;
  for (const RecordedRequest& request : server.requests()) connections.insert(request.connection);
  EXPECT_EQ(connections.size(), 5u);
}

// A client reads the head of a reply whose body the server holds back, fills the connection with
// bytes the server does not read, and closes it: its close waits behind those bytes, so the
// server cannot see it before the client opens the next connection. Only the head it read says
// the first connection was done with.
TEST(TestServerFaults, AConnectionTheClientClosedIsNotCountedWithTheNextOne) {
  HttpTestServer server;
  Reply held = test::text_reply(200, "never sent");
  held.delay_before_body = std::chrono::hours(1);  // until the server stops
  server.enqueue("GET", "/held", held);
  server.route("GET", "/next",
               [](const RecordedRequest&) { return test::text_reply(200, "next"); });

  auto address = platform::resolve_tcp("127.0.0.1", server.port());
  ASSERT_TRUE(address && !address->empty());
  auto first = platform::StreamSocket::connect_tcp(address->front(), test::kPatience);
  ASSERT_TRUE(first);
  const std::string_view request = "GET /held HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(request.data()), request.size());
  for (std::size_t sent = 0; sent < bytes.size();) {
    auto some = first->send_some(bytes.subspan(sent), test::kPatience);
    ASSERT_TRUE(some);
    sent += *some;
  }
  std::string head;
  while (head.find("\r\n\r\n") == std::string::npos) {
    std::uint8_t buffer[4096];
    auto some = first->receive_some(buffer, test::kPatience);
    ASSERT_TRUE(some && *some > 0);
    head.append(reinterpret_cast<const char*>(buffer), *some);
  }
  // The server is holding the body back and reads nothing: the bytes pile up until no more fit.
  const std::vector<std::uint8_t> filler(64 * 1024, 'x');
  while (first->send_some(filler, std::chrono::milliseconds(200))) {
  }
  first->close();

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
