/*
 * Drives ping_game_server against a local fake game server over TLS and checks its results and
 * refusals. A test CA issues each fake server's identity, and a trust store built from the same
 * CA's PEM is what the client checks it against. Most cases start a FakeGameServer from a
 * GameServerScript that controls the status bytes, how the pong is answered, delays and closes.
 * They then compare the PingResult or the exact error text. The PingBudget cases replace resolve,
 * connect and the clock through PingSeams, so that connect timeouts and deadlines are reached
 * without waiting.
 */
#include "server_status/ping.h"

#include <gtest/gtest.h>

#include <future>

#include "server_status/tls_stream.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_game_server.h"
#include "tests/support/tls_test_ca.h"
#include "tests/support/wait.h"

namespace qm::server_status {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using test::GameServerScript;

const std::string kGoodStatus =
    R"({"version":{"name":"1.21.1","protocol":767},"players":{"max":20,"online":3},"description":{"text":"QUELMARIN"}})";

// Builds a status body: packet id 0, then the JSON's byte length as a VarInt, then the JSON. The
// length counts only the JSON, so bytes appended later make the body longer than the length field
// says.
Bytes status_body(const std::string& json) {
  Bytes body{0x00};
  write_varint(body, static_cast<std::uint32_t>(json.size()));
  body.insert(body.end(), json.begin(), json.end());
  return body;
}

// Limits only a hung run reaches: every server of these cases answers.
PingLimits patient() {
  return {.connect_budget = test::kPatience,
          .per_address = test::kPatience,
          .overall = test::kPatience};
}

class PingTest : public ::testing::Test {
 protected:
  // Parses the CA's PEM on every call and dereferences the result, so a parse failure here is not
  // handled.
  std::shared_ptr<const TrustStore> trust() { return *TrustStore::from_pem(ca_.certificate_pem()); }
  test::TlsIdentity localhost() const { return ca_.issue({"localhost"}, {"127.0.0.1"}); }

  // Uses the real resolver and connect, with limits that only a hung run reaches unless the caller
  // passes tighter ones.
  Result<PingResult> ping(test::FakeGameServer& server, const std::string& host = "localhost",
                          PingLimits limits = patient()) {
    return ping_game_server(host, server.port(), *trust(), limits);
  }

  test::TestCa ca_;
};

TEST_F(PingTest, ReadsTheCountsAndTimesThePong) {
  test::FakeGameServer server(localhost(), {test::status_frame(kGoodStatus)});
  auto result = ping(server);
  ASSERT_TRUE(result) << result.error();
  // kGoodStatus says 3 online and 20 max, so PlayerCounts holds the online count first.
  EXPECT_EQ(result->players, (PlayerCounts{3, 20}));
  // The server saw exactly the handshake for the host and port, the status request and the ping.
  Bytes expected = frame(handshake_body("localhost", server.port()));
  // Appends the two frames in the order the client must send them, after the handshake.
  for (auto part : {frame(status_request_body()), frame(ping_body())}) {
    expected.insert(expected.end(), part.begin(), part.end());
  }
  EXPECT_EQ(server.received(), expected);
}

// The fake holds its pong back for 150 ms, so ping_ms can only reach 150 if the timing spans the
// wait for the pong.
TEST_F(PingTest, MeasuresOnlyThePingAndPongExchange) {
  GameServerScript script{test::status_frame(kGoodStatus)};
  script.pong_delay = 150ms;
  test::FakeGameServer server(localhost(), script);
  auto result = ping(server);
  ASSERT_TRUE(result) << result.error();
  EXPECT_GE(result->ping_ms, 150u);
}

TEST_F(PingTest, ChecksAnAddressAgainstTheCertificatesIpEntries) {
  test::FakeGameServer server(localhost(), {test::status_frame(kGoodStatus)});
  auto result = ping(server, "127.0.0.1");
  ASSERT_TRUE(result) << result.error();
  // An address never goes out as a server name, so it must be checked as an address.
  test::FakeGameServer dns_only(ca_.issue({"localhost"}), {test::status_frame(kGoodStatus)});
  auto refused = ping(dns_only, "127.0.0.1");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Status send failed");
}

TEST_F(PingTest, RefusesEachMalformedReplyWithItsText) {
  // A VarInt that runs to five bytes and is refused with "Invalid VarInt".
  Bytes long_varint = {0xFF, 0xFF, 0xFF, 0xFF, 0x10};
  Bytes body = status_body(kGoodStatus);
  Bytes extra_body = body;
  extra_body.push_back('x');
  Bytes wrong_id_body = body;
  // Overwriting the packet id byte turns an otherwise valid body into one with packet id 1.
  wrong_id_body[0] = 0x01;
  const Bytes json_then_extra = test::game_frame(extra_body);
  const Bytes packet_id_one = test::game_frame(wrong_id_body);
  struct Case {
    const char* name;
    Bytes status;
    GameServerScript::Pong pong = GameServerScript::Pong::kEcho;
    Bytes pong_bytes;
    std::string expected;
    bool close_after_status = false;
  };
  // Both raw pongs begin with packet id 0x01. They differ in the last payload byte, and pong_long
  // has one byte past its eight-byte payload. Both are refused, so the client checks the payload
  // value and also the frame's exact length.
  Bytes pong_43 = test::game_frame({0x01, 0, 0, 0, 0, 0, 0, 0, 43});
  Bytes pong_long = test::game_frame({0x01, 0, 0, 0, 0, 0, 0, 0, 42, 0});
  // The expected texts tell the failure points apart. A frame cut short after close gives "Status
  // read failed", while a close with nothing sent, or a close before the pong, gives "Invalid
  // status packet".
  const std::vector<Case> cases = {
      {"packet id 1", packet_id_one, {}, {}, "Invalid status response"},
      {"extra byte", json_then_extra, {}, {}, "Invalid status JSON length"},
      {"not json", test::status_frame("not json"), {}, {}, "Invalid status JSON"},
      {"max 0",
       test::status_frame(R"({"players":{"online":0,"max":0}})"),
       {},
       {},
       "Invalid player limit"},
      {"online 5.0",
       test::status_frame(R"({"players":{"online":5.0,"max":9}})"),
       {},
       {},
       "Invalid player count"},
      {"online -1",
       test::status_frame(R"({"players":{"online":-1,"max":9}})"),
       {},
       {},
       "Invalid player count"},
      {"online 1000001",
       test::status_frame(R"({"players":{"online":1000001,"max":9}})"),
       {},
       {},
       "Invalid player count"},
      {"online missing",
       test::status_frame(R"({"players":{"max":9}})"),
       {},
       {},
       "Invalid player count"},
      {"length 0", {0x00}, {}, {}, "Status packet too large"},
      {"length 65537", {0x81, 0x80, 0x04}, {}, {}, "Status packet too large"},
      {"long varint", long_varint, {}, {}, "Invalid VarInt"},
      {"cut body", {0x10, 0x00, 0x01}, {}, {}, "Status read failed", true},
      {"closes at once", {}, {}, {}, "Invalid status packet", true},
      {"pong 43", test::status_frame(kGoodStatus), GameServerScript::Pong::kRaw, pong_43,
       "Invalid pong"},
      {"pong plus a byte", test::status_frame(kGoodStatus), GameServerScript::Pong::kRaw, pong_long,
       "Invalid pong"},
      {"closes before the pong",
       test::status_frame(kGoodStatus),
       GameServerScript::Pong::kClose,
       {},
       "Invalid status packet"},
  };
  // Each case gets a fresh server and script. The ASSERT ends the loop at the first case that
  // unexpectedly succeeds, and c.name identifies it.
  for (const Case& c : cases) {
    GameServerScript script{c.status, c.pong, c.pong_bytes};
    script.close_after_status = c.close_after_status;
    test::FakeGameServer server(localhost(), script);
    auto result = ping(server);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.expected) << c.name;
  }
}

TEST_F(PingTest, RefusesAServerItCannotTrustAtTheFirstWrite) {
  test::TestCa stranger;
  // A plain server may take the client's hello for the start of a longer frame and wait for the
  // rest for ever: only the deadline ends that case.
  PingLimits quick = patient();
  // Three seconds bounds only the plain TCP case. The two TLS cases keep the patient limits
  // because their handshake fails on its own.
  quick.overall = 3s;
  struct Case {
    const char* name;
    std::optional<test::TlsIdentity> identity;
    PingLimits limits;
  };
  // A name mismatch, an issuer outside the trust store, and a server with no TLS at all. Each one
  // surfaces as the same send error.
  const std::vector<Case> cases = {
      {"another name", ca_.issue({"other.test"}, {"10.0.0.1"}), patient()},
      {"untrusted issuer", stranger.issue({"localhost"}, {"127.0.0.1"}), patient()},
      {"plain TCP", std::nullopt, quick},
  };
  for (const Case& c : cases) {
    test::FakeGameServer server(c.identity, {test::status_frame(kGoodStatus)});
    auto result = ping(server, "localhost", c.limits);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), "Status send failed") << c.name;
  }
}

TEST_F(PingTest, RefusesAnEndpointThatIsNotConfigured) {
  auto store = trust();
  // An empty host, a 254-character host and port 0 are each refused with this text. No fake server
  // exists, and the default limits and seams are used.
  for (const auto& [host, port] : std::vector<std::pair<std::string, std::uint16_t>>{
           {"", 25565}, {std::string(254, 'a'), 25565}, {"localhost", 0}}) {
    auto result = ping_game_server(host, port, *store);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Endpoint not configured");
  }
}

TEST_F(PingTest, RefusesAHostThatCannotNameATlsServer) {
  test::FakeGameServer server(localhost(), {test::status_frame(kGoodStatus)});
  PingSeams seams;
  // The name never reaches the resolver's judgement: every name resolves to the fake.
  seams.resolve = [&](const std::string&, std::uint16_t port) {
    return platform::resolve_tcp("127.0.0.1", port);
  };
  // The override sends the connection to the fake, so the refusal can only come from the host
  // string failing as a TLS name.
  auto result = ping_game_server("bad_name", server.port(), *trust(), patient(), seams);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Invalid TLS name");
}

TEST_F(PingTest, GivesUpOnATricklingServerAtTheOverallDeadline) {
  // About two minutes of status bytes at one every 100 ms: each byte comes well inside the
  // per-transfer bound, so only the overall deadline can end the exchange.
  std::string padded =
      R"({"players":{"online":1,"max":2},"description":")" + std::string(1200, 'x') + "\"}";
  GameServerScript script{test::status_frame(padded)};
  script.trickle = 100ms;
  test::FakeGameServer server(localhost(), script);
  PingLimits limits = patient();
  limits.overall = 4s;
  auto store = trust();
  // Run on another thread so the test can bound its own wait by kPatience and fail rather than
  // hang if the deadline is not kept.
  auto pending = std::async(std::launch::async, [&] {
    return ping_game_server("localhost", server.port(), *store, limits);
  });
  ASSERT_EQ(pending.wait_for(test::kPatience), std::future_status::ready);
  auto result = pending.get();
  ASSERT_FALSE(result);
  // The deadline shows up as the read's failure, not as "Timeout".
  EXPECT_EQ(result.error(), "Status read failed");
}

TEST(PingBudget, TriesOnlyTheFirstFourAddresses) {
  auto store = *TrustStore::from_pem(test::TestCa().certificate_pem());
  test::ManualClock clock;
  PingSeams seams;
  seams.clock = &clock;
  // Port 1 only serves to obtain an address value; the resolver seam returns six copies of it.
  auto loopback = *platform::resolve_tcp("127.0.0.1", 1);
  seams.resolve = [&](const std::string&, std::uint16_t) {
    return platform::SocketResult<std::vector<platform::SocketAddress>>(
        std::vector<platform::SocketAddress>(6, loopback.front()));
  };
  std::vector<std::chrono::milliseconds> attempts;
  seams.connect =
      [&](const platform::SocketAddress&,
          std::chrono::milliseconds timeout) -> platform::SocketResult<platform::StreamSocket> {
    // Records each timeout the client grants. The clock never moves in this first part, so a
    // refusal costs no time.
    attempts.push_back(timeout);
    return std::unexpected(
        platform::SocketError{platform::SocketErrorKind::kAbsent, {"connect", ECONNREFUSED, {}}});
  };
  auto result = ping_game_server("localhost", 25565, *store, {}, seams);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Connect failed");
  // Four attempts of 2000 ms each with the default PingLimits, although six addresses were
  // offered.
  EXPECT_EQ(attempts, (std::vector<std::chrono::milliseconds>(4, 2000ms)));

  // Three addresses that each take their full 2 s leave no time for a fourth.
  attempts.clear();
  seams.connect =
      [&](const platform::SocketAddress&,
          std::chrono::milliseconds timeout) -> platform::SocketResult<platform::StreamSocket> {
    attempts.push_back(timeout);
    // Each failed attempt spends its whole timeout on the manual clock: 3 × 2000 ms = 6000 ms by
    // the end of the third.
    clock.advance(timeout);
    return std::unexpected(
        platform::SocketError{platform::SocketErrorKind::kTimeout, {"connect", ETIMEDOUT, {}}});
  };
  result = ping_game_server("localhost", 25565, *store, {}, seams);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Connect failed");
  EXPECT_EQ(attempts, (std::vector<std::chrono::milliseconds>(3, 2000ms)));
}

TEST(PingBudget, GivesUpWhenTheConnectionStandsWithNoTimeLeft) {
  auto store = *TrustStore::from_pem(test::TestCa().certificate_pem());
  // A plain server with an empty script; the connect succeeds, and nothing after it is expected to
  // happen in time.
  test::FakeGameServer server(std::nullopt, {});
  test::ManualClock clock;
  PingSeams seams;
  seams.clock = &clock;
  seams.connect = [&](const platform::SocketAddress& address, std::chrono::milliseconds timeout) {
    auto socket = platform::StreamSocket::connect_tcp(address, timeout);
    // The real connect has finished, but the manual clock now stands 6 s later. The default limits
    // have no time left, and the ping reports "Timeout".
    clock.advance(6000ms);
    return socket;
  };
  auto result = ping_game_server("127.0.0.1", server.port(), *store, {}, seams);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Timeout");
}

}  // namespace
}  // namespace qm::server_status
