#include "network/fallback.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/http_test_server.h"
#include "tests/support/test_config.h"
#include "tests/support/wait.h"

namespace qm::network {
namespace {

using test::ClosedPort;
using test::HttpTestServer;
using test::HttpTestServerOptions;
using test::Reply;
using test::TestCa;
using ::testing::Optional;

using Sender =
    std::function<HttpResult<HttpResponse>(const HttpRequest&, const Url&, const FallbackAddress&)>;

// Pairs a label for SCOPED_TRACE with a sender, so one test body runs against both the async and
// the blocking variant.
struct NamedSender {
  const char* name;
  Sender send;
};

const NamedSender kSenders[] = {
    {"async", [](const HttpRequest& r, const Url& b,
                 const FallbackAddress& f) { return send_with_fallback(r, b, f); }},
    {"blocking", [](const HttpRequest& r, const Url& b,
                    const FallbackAddress& f) { return send_blocking_with_fallback(r, b, f); }},
};

// The backend "https://backend.test/" whose normal route goes wherever a test points it, and a
// fallback server standing in for the fixed address.
class FallbackTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so ca_ exists before fallback_server_ asks it for a
  // certificate, and the server exists before fallback_ reads its port.
  FallbackTest()
      : fallback_server_(HttpTestServerOptions{.tls = ca_.issue_backend()}),
        base_(parse_backend_base("https://backend.test/").value()),
        fallback_{"127.0.0.1", fallback_server_.port()} {
    // Any method on this path gets a body naming the fallback, so a test can tell from the reply
    // alone which server answered.
    fallback_server_.route("*", "/api/launcher/sessions", [](const test::RecordedRequest&) {
      return test::json_reply(200, R"({"via":"fallback"})");
    });
  }

  // A POST to the backend whose normal connection goes to `port` on loopback.
  HttpRequest backend_post(std::uint16_t port,
                           std::string url = "https://backend.test/api/launcher/sessions") {
    // The three connect_to entries send backend.test on ports 443 and 8443, and other.test on 443,
    // to the same loopback port. The ineligible cases therefore meet the same refused or stalled
    // port as the normal request.
    Config config = test::make_config("https://backend.test/");
    config.ca_file = ca_.ca_file().string();
    for (const char* from : {"backend.test:443", "backend.test:8443", "other.test:443"}) {
      config.connect_to.push_back(std::string(from) + ":127.0.0.1:" + std::to_string(port));
    }
    HttpRequest request = make_request("POST", parse_url(url).value(), config);
    request.headers = {{"Authorization", "Bearer token-1"}, {"Content-Type", "application/json"}};
    request.body = R"({"device":"d1"})";
    // No proxy and long time-outs, so only the tests that shorten total_timeout ever see a
    // time-out.
    request.use_proxy = false;
    request.connect_timeout = test::kPatience;
    request.total_timeout = test::kPatience;
    return request;
  }

  // Must stay declared first: the constructor uses it for fallback_server_, and backend_post uses
  // it for the CA file.
  TestCa ca_;
  HttpTestServer fallback_server_;
  Url base_;
  FallbackAddress fallback_;
};

TEST_F(FallbackTest, RefusedConnectionIsSentOnceThroughTheFallbackAddress) {
  // Both senders share the one fixture server, so each iteration counts from its own before value.
  for (const auto& sender : kSenders) {
    SCOPED_TRACE(sender.name);
    // A fresh closed port per sender, so the first attempt is always refused.
    ClosedPort closed;
    const std::size_t before = fallback_server_.request_count();

    auto response = sender.send(backend_post(closed.port()), base_, fallback_);

    ASSERT_TRUE(response) << describe(response.error());
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, R"({"via":"fallback"})");
    auto seen = fallback_server_.requests();
    // Exactly one more request means the fallback was tried once, not again.
    ASSERT_EQ(seen.size(), before + 1);
    const auto& retried = seen.back();
    EXPECT_EQ(retried.method, "POST");
    EXPECT_EQ(retried.target, "/api/launcher/sessions");
    EXPECT_EQ(retried.body, R"({"device":"d1"})");
    EXPECT_THAT(retried.header("Authorization"), Optional(std::string("Bearer token-1")));
    EXPECT_THAT(retried.header("Content-Type"), Optional(std::string("application/json")));
    EXPECT_THAT(retried.header("Host"), Optional(std::string("backend.test")));
    EXPECT_EQ(retried.tls_server_name, "backend.test");
  }
}

TEST_F(FallbackTest, HandshakeThatNeverCompletesIsRetried) {
  // The server accepts connections but never completes the handshake. The 400 ms total time-out
  // ends the first attempt before any request has gone out, which makes it eligible for retry.
  HttpTestServer hanging(
      HttpTestServerOptions{.tls = ca_.issue_backend(), .stall_after_accept = true});
  HttpRequest request = backend_post(hanging.port());
  request.total_timeout = std::chrono::milliseconds(400);

  auto response = send_with_fallback(request, base_, fallback_);

  ASSERT_TRUE(response) << describe(response.error());
  EXPECT_EQ(response->body, R"({"via":"fallback"})");
  // The fixture is new for each TEST_F, so 1 is the count from this test alone.
  EXPECT_EQ(fallback_server_.request_count(), 1u);
}

TEST_F(FallbackTest, HttpErrorStatusIsReturnedWithoutRetry) {
  HttpTestServer primary(HttpTestServerOptions{.tls = ca_.issue_backend()});
  // A 503 is a completed exchange: it comes back as a response, and the fallback must see nothing.
  primary.enqueue("POST", "/api/launcher/sessions", test::text_reply(503, "busy"));

  auto response = send_with_fallback(backend_post(primary.port()), base_, fallback_);

  ASSERT_TRUE(response) << describe(response.error());
  EXPECT_EQ(response->status, 503);
  EXPECT_EQ(response->body, "busy");
  EXPECT_EQ(primary.request_count(), 1u);
  EXPECT_EQ(fallback_server_.request_count(), 0u);
}

// The request may have reached the server; sending it again could apply a POST twice.
// The time-out must fall after the request went out; a time-out before it (the connection and
// the handshake outlasting it on a loaded machine) would rightly be retried, so then the case is
// tried again with a longer time-out.
TEST_F(FallbackTest, StallAfterTheRequestWasSentIsReturnedWithoutRetry) {
  // Tried with 2 s, then 10 s, then test::kPatience, with a new primary server each time. Only a
  // time-out that fell after the server got the request checks this case.
  for (const std::chrono::milliseconds timeout :
       {std::chrono::milliseconds(2000), std::chrono::milliseconds(10000),
        std::chrono::milliseconds(test::kPatience)}) {
    HttpTestServer primary(HttpTestServerOptions{.tls = ca_.issue_backend()});
    Reply stall;
    stall.stall = true;
    primary.enqueue("POST", "/api/launcher/sessions", stall);
    HttpRequest request = backend_post(primary.port());
    request.total_timeout = timeout;
    // Taken per try, since a try that timed out before sending may itself have retried into the
    // fallback.
    const std::size_t fallback_before = fallback_server_.request_count();

    auto response = send_blocking_with_fallback(request, base_, fallback_);

    // Zero requests on the primary means the time-out fell during connect or handshake, so the
    // result says nothing here and the next, longer try runs.
    if (primary.request_count() == 0) continue;
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, HttpErrorKind::kTimeout);
    EXPECT_EQ(primary.request_count(), 1u);
    EXPECT_EQ(fallback_server_.request_count(), fallback_before);
    return;
  }
  // Reached only when all three tries timed out before the primary received the request.
  FAIL() << "the request never reached the server before its time-out";
}

TEST_F(FallbackTest, WhenBothFailTheCallerSeesTheFallbacksError) {
  // Its certificate names only other.test, so a handshake for backend.test through this fallback
  // fails.
  HttpTestServer wrong_name(HttpTestServerOptions{.tls = ca_.issue({"other.test"})});
  FallbackAddress broken_fallback{"127.0.0.1", wrong_name.port()};
  ClosedPort closed;

  auto response = send_with_fallback(backend_post(closed.port()), base_, broken_fallback);

  ASSERT_FALSE(response);
  // kTls comes from the fallback attempt, while the refused primary alone would have given
  // kConnect; a request count of 0 shows the handshake failed before anything was sent.
  EXPECT_EQ(response.error().kind, HttpErrorKind::kTls);
  EXPECT_EQ(wrong_name.request_count(), 0u);
}

// change takes the standard backend_post request by value and returns the altered copy.
struct NotRetriedCase {
  const char* name;
  std::function<HttpRequest(HttpRequest)> change;
};

// A body that can be read once.
class OnceSource : public BodySource {
 public:
  // Reports a size of 2 and gives both bytes on the first read, then 0 to mark the end, so the
  // body cannot be read a second time for a resend.
  std::optional<std::uint64_t> size() const override { return 2; }
  Result<std::size_t> read(std::span<char> buffer) override {
    if (done_) return std::size_t{0};
    done_ = true;
    buffer[0] = '{';
    buffer[1] = '}';
    return std::size_t{2};
  }

 private:
  bool done_ = false;
};

TEST_F(FallbackTest, IneligibleRequestsAreNotRetried) {
  const NotRetriedCase cases[] = {
      {"another host",
       [](HttpRequest r) {
         r.url = parse_url("https://other.test/api/launcher/sessions").value();
         return r;
       }},
      {"explicit other port",
       [](HttpRequest r) {
         r.url = parse_url("https://backend.test:8443/api/launcher/sessions").value();
         return r;
       }},
      {"streamed body",
       [](HttpRequest r) {
         r.streamed_body = std::make_shared<OnceSource>();
         return r;
       }},
  };
  // Every case still reaches the closed port through connect_to, so the kConnect seen is the
  // primary's own refusal, returned without retry.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClosedPort closed;

    auto response = send_with_fallback(c.change(backend_post(closed.port())), base_, fallback_);

    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, HttpErrorKind::kConnect);
  }
  // Checked after all three cases, so none of them may have touched the fallback.
  EXPECT_EQ(fallback_server_.request_count(), 0u);
}

TEST_F(FallbackTest, PlainHttpLoopbackBaseIsNotRetried) {
  ClosedPort closed;
  // A plain-HTTP base on the loopback address itself, so there is no backend name and no TLS to
  // carry over to the fallback.
  const std::string base_text = "http://127.0.0.1:" + std::to_string(closed.port()) + "/";
  Url loopback_base = parse_backend_base(base_text).value();
  HttpRequest request = backend_post(closed.port());
  // The request URL is rebuilt from this base, so the request matches the base it is sent under.
  request.url = backend_endpoint(loopback_base, "api/launcher/sessions").value();

  auto response = send_with_fallback(request, loopback_base, fallback_);

  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpErrorKind::kConnect);
  EXPECT_EQ(fallback_server_.request_count(), 0u);
}

// Downloads stream through the blocking sender: after a refused connection the sink sees only the
// fallback's response.
class CollectingSink : public BodySink {
 public:
  // Counts heads and keeps the last status, while on_body appends, so a second head or leftover
  // bytes from the failed attempt would show.
  Result<void> on_head(const HttpHead& head) override {
    ++heads;
    status = head.status;
    return {};
  }
  Result<void> on_body(std::string_view bytes) override {
    body.append(bytes);
    return {};
  }
  int heads = 0;
  long status = 0;
  std::string body;
};

TEST_F(FallbackTest, StreamingSenderRetriesIntoTheSameSink) {
  ClosedPort closed;
  CollectingSink sink;

  auto head = send_blocking_with_fallback(backend_post(closed.port()), sink, base_, fallback_);

  ASSERT_TRUE(head) << describe(head.error());
  // A single head means the refused first attempt delivered nothing to the sink before the retry
  // wrote into it.
  EXPECT_EQ(sink.heads, 1);
  EXPECT_EQ(sink.status, 200);
  EXPECT_EQ(sink.body, R"({"via":"fallback"})");
  EXPECT_EQ(fallback_server_.request_count(), 1u);
}

}  // namespace
}  // namespace qm::network
