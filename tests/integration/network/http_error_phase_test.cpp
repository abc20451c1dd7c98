#include <gtest/gtest.h>

#include <array>

#include "network/http.h"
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

constexpr auto kShort = std::chrono::milliseconds(400);
// A time-out that must fall after the request has gone out: long enough for the connection and
// the handshake on a loaded machine, since only the stalled reply waits it out.
constexpr auto kAfterSending = std::chrono::milliseconds(2000);
// The same, tried again longer where the request did not reach the server in time.
constexpr std::array kAfterSendingTries = {kAfterSending, std::chrono::milliseconds(10000),
                                           std::chrono::milliseconds(test::kPatience)};

HttpRequest backend_request(const Config& config) {
  HttpRequest request =
      make_request("GET", parse_url("https://backend.test/api/launcher/news").value(), config);
  request.use_proxy = false;
  request.connect_timeout = test::kPatience;
  request.total_timeout = test::kPatience;
  return request;
}

HttpRequest backend_request(const HttpTestServer& server, const TestCa& ca) {
  return backend_request(test::make_config(server, &ca));
}

TEST(HttpErrorPhase, RefusedConnectionIsAConnectFailure) {
  TestCa ca;
  ClosedPort closed;
  Config config = test::make_config("https://backend.test/");
  config.connect_to = {"backend.test:443:127.0.0.1:" + std::to_string(closed.port())};
  auto response = send(backend_request(config));
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpErrorKind::kConnect);
  EXPECT_TRUE(response.error().connect_phase);
}

TEST(HttpErrorPhase, CertificateProblemsFailTheHandshake) {
  TestCa ca;
  TestCa stranger;
  struct Case {
    const char* name;
    test::TlsIdentity identity;
  };
  const Case cases[] = {
      {"name does not match", ca.issue({"other.test"})},
      {"issuer not trusted", stranger.issue_backend()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpTestServer server(HttpTestServerOptions{.tls = c.identity});
    auto response = send(backend_request(server, ca));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, HttpErrorKind::kTls);
    EXPECT_TRUE(response.error().connect_phase);
    EXPECT_EQ(server.request_count(), 0u);
  }
}

TEST(HttpErrorPhase, TimeOutBeforeTheHandshakeCountsAsConnecting) {
  TestCa ca;
  HttpTestServer server(
      HttpTestServerOptions{.tls = ca.issue_backend(), .stall_after_accept = true});
  HttpRequest request = backend_request(server, ca);
  request.total_timeout = kShort;

  auto response = send(request);

  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpErrorKind::kTimeout);
  EXPECT_TRUE(response.error().connect_phase);
}

// The time-out must fall after the request went out. A machine so loaded that the connection and
// the handshake outlast it leaves the server without the request: then the case is tried again
// with a longer time-out, since only a request the server received says what is checked.
TEST(HttpErrorPhase, TimeOutAfterTheRequestWasSentIsNotConnecting) {
  TestCa ca;
  for (const auto timeout : kAfterSendingTries) {
    HttpTestServer server(HttpTestServerOptions{.tls = ca.issue_backend()});
    Reply stall;
    stall.stall = true;
    server.enqueue("GET", "/api/launcher/news", stall);
    HttpRequest request = backend_request(server, ca);
    request.total_timeout = timeout;

    auto response = send(request);

    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, HttpErrorKind::kTimeout);
    if (server.request_count() == 0) continue;
    EXPECT_FALSE(response.error().connect_phase);
    EXPECT_EQ(server.request_count(), 1u);
    return;
  }
  FAIL() << "the request never reached the server before its time-out";
}

// A reused connection has no handshake of its own in this exchange; a time-out on it must still
// count as after the request left.
TEST(HttpErrorPhase, TimeOutOnAReusedConnectionIsNotConnecting) {
  TestCa ca;
  HttpTestServer server(HttpTestServerOptions{.tls = ca.issue_backend()});
  server.enqueue("GET", "/api/launcher/news", test::text_reply(200, "first"));
  Reply stall;
  stall.stall = true;
  server.enqueue("GET", "/api/launcher/news", stall);

  HttpSession session;
  ASSERT_TRUE(send(backend_request(server, ca), &session));
  HttpRequest request = backend_request(server, ca);
  request.total_timeout = kAfterSending;
  auto response = send(request, &session);

  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpErrorKind::kTimeout);
  EXPECT_FALSE(response.error().connect_phase);
  EXPECT_EQ(server.connections_accepted(), 1u);
}

TEST(HttpErrorPhase, PlainHttpTimeOutAfterTcpConnectIsNotConnecting) {
  HttpTestServer server(HttpTestServerOptions{.stall_after_accept = true});
  HttpRequest request;
  request.url = parse_url(server.base_url()).value();
  request.use_proxy = false;
  request.total_timeout = kShort;

  auto response = send(request);

  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpErrorKind::kTimeout);
  EXPECT_FALSE(response.error().connect_phase);
}

}  // namespace
}  // namespace qm::network
