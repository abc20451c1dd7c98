/*
 * Exercises send, send_streaming and HttpSession against a local plain-HTTP HttpTestServer, each
 * test with its own server and replies queued by enqueue or route. Requests must arrive exactly as
 * built, and header values with CR, LF or NUL must be refused before any connection. Redirects
 * come back unfollowed, and max_body_bytes is enforced for length, chunked and close-delimited
 * replies. A BodySink sees the head before any body and can abort at either step. A cut connection
 * is a transfer error after the bytes that came, a streamed upload makes the request unrepeatable,
 * and a session reuses one connection.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "network/http.h"
#include "tests/support/http_test_server.h"
#include "tests/support/wait.h"

namespace qm::network {
namespace {

using test::Framing;
using test::HttpTestServer;
using test::Reply;
using ::testing::ElementsAre;
using ::testing::Optional;

// The path may carry a query, since join_url appends it to the server's base URL; use_proxy is off
// so the request goes straight to the loopback server.
HttpRequest request_to(const HttpTestServer& server, std::string method, std::string path) {
  HttpRequest request;
  request.method = std::move(method);
  request.url = join_url(parse_url(server.base_url()).value(), path).value();
  request.use_proxy = false;
  request.total_timeout = test::kPatience;
  return request;
}

TEST(HttpExchange, SendsMethodHeadersAndBodyAndReadsTheReply) {
  HttpTestServer server;
  Reply reply = test::json_reply(201, R"({"ok":true})");
  reply.set_header("X-Trace", "abc");
  server.enqueue("PUT", "/api/items", reply);

  HttpRequest request = request_to(server, "PUT", "/api/items?x=1");
  // X-Empty checks that a header with an empty value is still sent, as a present header with an
  // empty value.
  request.headers = {{"Authorization", "Bearer t"}, {"X-Empty", ""}};
  request.body = "payload";
  auto response = send(request);

  ASSERT_TRUE(response) << describe(response.error());
  EXPECT_EQ(response->status, 201);
  EXPECT_EQ(response->body, R"({"ok":true})");
  // Looked up in lower case though set as X-Trace and Content-Type, so header lookup on the
  // response ignores case.
  EXPECT_THAT(response->header("x-trace"), Optional(std::string("abc")));
  EXPECT_THAT(response->header("content-type"), Optional(std::string("application/json")));
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "PUT");
  EXPECT_EQ(seen[0].target, "/api/items?x=1");
  EXPECT_EQ(seen[0].body, "payload");
  EXPECT_THAT(seen[0].header("Authorization"), Optional(std::string("Bearer t")));
  EXPECT_THAT(seen[0].header("X-Empty"), Optional(std::string("")));
  // curl's own additions would change what the caller asked for.
  EXPECT_EQ(seen[0].header("Content-Type"), std::nullopt);
  EXPECT_EQ(seen[0].header("Expect"), std::nullopt);
}

TEST(HttpExchange, HeaderValueWithLineBreakIsRefusedBeforeAnythingIsSent) {
  HttpTestServer server;
  for (const std::string& value :
       std::vector<std::string>{"a\r\nX-Injected: 1", "a\nb", std::string("a\0b", 3)}) {
    HttpRequest request = request_to(server, "GET", "/");
    request.headers = {{"X-Value", value}};
    auto response = send(request);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, HttpErrorKind::kBuild);
    // kBuild with connect_phase false marks a request refused while being built.
    EXPECT_FALSE(response.error().connect_phase);
  }
  // Zero accepted connections across all three values shows each was refused before connecting.
  EXPECT_EQ(server.connections_accepted(), 0u);
}

TEST(HttpExchange, RedirectIsReturnedNotFollowed) {
  HttpTestServer server;
  Reply redirect = test::text_reply(302, "");
  redirect.set_header("Location", server.base_url() + "elsewhere");
  server.enqueue("GET", "/start", redirect);

  auto response = send(request_to(server, "GET", "/start"));

  ASSERT_TRUE(response) << describe(response.error());
  EXPECT_EQ(response->status, 302);
  // One request on the server shows the Location was not followed.
  EXPECT_EQ(server.request_count(), 1u);
}

struct BoundCase {
  // too_large says whether the case must fail with kTooLarge or succeed with body_size bytes.
  const char* name;
  Framing framing;
  std::size_t body_size;
  bool too_large;
};

class HttpBodyBound : public ::testing::TestWithParam<BoundCase> {};

TEST_P(HttpBodyBound, BodyPastTheBoundIsTooLarge) {
  const BoundCase& c = GetParam();
  HttpTestServer server;
  Reply reply;
  reply.body = std::string(c.body_size, 'x');
  reply.framing = c.framing;
  server.enqueue("GET", "/doc", reply);

  HttpRequest request = request_to(server, "GET", "/doc");
  // A bound of 1000 bytes: a body of exactly 1000 passes, and 1001 fails.
  request.max_body_bytes = 1000;
  auto response = send(request);

  if (!c.too_large) {
    ASSERT_TRUE(response) << describe(response.error());
    EXPECT_EQ(response->body.size(), c.body_size);
    return;
  }
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpErrorKind::kTooLarge);
  EXPECT_FALSE(response.error().connect_phase);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HttpBodyBound,
    ::testing::Values(BoundCase{"exactly_the_bound", Framing::kContentLength, 1000, false},
                      BoundCase{"announced_one_more", Framing::kContentLength, 1001, true},
                      BoundCase{"chunked_one_more", Framing::kChunked, 1001, true},
                      BoundCase{"close_delimited_longer", Framing::kClose, 5000, true},
                      BoundCase{"close_delimited_within", Framing::kClose, 1000, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Records the order of what it is told, and can refuse at either step.
class RecordingSink : public BodySink {
 public:
  // Refusing the head returns fail("unexpected status"), which the caller must see as its detail.
  Result<void> on_head(const HttpHead& head) override {
    events.push_back("head " + std::to_string(head.status));
    if (refuse_head) return fail("unexpected status");
    return {};
  }
  Result<void> on_body(std::string_view bytes) override {
    // "body" is recorded only while nothing has arrived yet, so the events show order once however
    // many chunks come.
    if (body.empty()) events.push_back("body");
    body.append(bytes);
    // With refuse_after set, the sink stops as soon as the bytes gathered reach the threshold.
    if (refuse_after && body.size() >= *refuse_after) return fail("enough");
    return {};
  }
  std::vector<std::string> events;
  std::string body;
  bool refuse_head = false;
  std::optional<std::size_t> refuse_after;
};

TEST(HttpStreaming, SinkSeesTheStatusBeforeAnyBodyByte) {
  HttpTestServer server;
  Reply reply;
  reply.status = 206;
  // 3 << 20 is 3 MiB, sent chunked, so it most likely arrives in many on_body calls while the
  // events still list "body" once.
  reply.body = std::string(3 << 20, 'a');
  reply.framing = Framing::kChunked;
  server.enqueue("GET", "/object", reply);

  RecordingSink sink;
  auto head = send_streaming(request_to(server, "GET", "/object"), sink);

  ASSERT_TRUE(head) << describe(head.error());
  EXPECT_EQ(head->status, 206);
  EXPECT_THAT(sink.events, ElementsAre("head 206", "body"));
  EXPECT_EQ(sink.body.size(), std::size_t{3 << 20});
}

TEST(HttpStreaming, SinkRefusingTheHeadGetsNoBody) {
  HttpTestServer server;
  server.enqueue("GET", "/object", test::text_reply(404, "missing"));

  RecordingSink sink;
  sink.refuse_head = true;
  auto head = send_streaming(request_to(server, "GET", "/object"), sink);

  ASSERT_FALSE(head);
  // The sink's refusal becomes kAborted carrying its own text, and the events stop at the head.
  EXPECT_EQ(head.error().kind, HttpErrorKind::kAborted);
  EXPECT_EQ(head.error().detail, "unexpected status");
  EXPECT_THAT(sink.events, ElementsAre("head 404"));
}

TEST(HttpStreaming, SinkCanStopMidBody) {
  HttpTestServer server;
  Reply reply;
  reply.body = std::string(4 << 20, 'b');
  server.enqueue("GET", "/object", reply);

  RecordingSink sink;
  // A threshold of 1 stops at the first body chunk, so fewer than 4 MiB may have arrived.
  sink.refuse_after = 1;
  auto head = send_streaming(request_to(server, "GET", "/object"), sink);

  ASSERT_FALSE(head);
  EXPECT_EQ(head.error().kind, HttpErrorKind::kAborted);
  EXPECT_EQ(head.error().detail, "enough");
  EXPECT_LT(sink.body.size(), std::size_t{4 << 20});
}

TEST(HttpStreaming, ConnectionCutMidBodyIsATransferErrorAfterTheBytesThatCame) {
  HttpTestServer server;
  Reply reply;
  reply.body = std::string(100000, 'c');
  // The server closes after 5000 of the 100000 bytes; the sink must hold exactly those 5000, and
  // the error is kTransfer outside the connect phase.
  reply.cut_after = 5000;
  server.enqueue("GET", "/object", reply);

  RecordingSink sink;
  auto head = send_streaming(request_to(server, "GET", "/object"), sink);

  ASSERT_FALSE(head);
  EXPECT_EQ(head.error().kind, HttpErrorKind::kTransfer);
  EXPECT_FALSE(head.error().connect_phase);
  EXPECT_EQ(sink.body, std::string(5000, 'c'));
}

// An upload read once from a source: sent chunked when its size is unknown.
class CountingSource : public BodySource {
 public:
  std::optional<std::uint64_t> size() const override { return std::nullopt; }
  // Gives one byte per call, '1', '2', '3', then 0 to end the body.
  Result<std::size_t> read(std::span<char> buffer) override {
    if (sent_ == 3) return std::size_t{0};
    buffer[0] = static_cast<char>('1' + sent_++);
    return std::size_t{1};
  }

 private:
  int sent_ = 0;
};

TEST(HttpExchange, StreamedBodyIsSentAndMarksTheRequestUnrepeatable) {
  HttpTestServer server;
  HttpRequest request = request_to(server, "POST", "/upload");
  request.streamed_body = std::make_shared<CountingSource>();
  // Setting streamed_body alone makes is_replayable false, before anything is sent.
  EXPECT_FALSE(request.is_replayable());

  auto response = send(request);

  ASSERT_TRUE(response) << describe(response.error());
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body, "123");
}

TEST(HttpSession, SequentialRequestsShareOneConnection) {
  HttpTestServer server;
  // A route answers every GET /ping, unlike enqueue, so all three sends get a reply.
  server.route("GET", "/ping",
               [](const test::RecordedRequest&) { return test::text_reply(200, "pong"); });

  HttpSession session;
  for (int i = 0; i < 3; ++i) {
    auto response = send(request_to(server, "GET", "/ping"), &session);
    ASSERT_TRUE(response) << describe(response.error());
    EXPECT_EQ(response->body, "pong");
  }
  // One accepted connection for three requests shows the session kept the connection open between
  // sends.
  EXPECT_EQ(server.connections_accepted(), 1u);
}

}  // namespace
}  // namespace qm::network
