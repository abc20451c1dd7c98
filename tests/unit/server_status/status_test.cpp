/*
 * Tests the status reply JSON, the player-count cache, the server_status command that joins a
 * status query with that cache, and the host name check for TLS connections. A ManualClock
 * supplies monotonic time, so the cache's age limit can be stepped through to the millisecond.
 * kDefaultJson is the reply when nothing is known about the server.
 */
#include "server_status/status.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "server_status/tls_stream.h"
#include "tests/support/fake_clock.h"

namespace qm::server_status {
namespace {

using namespace std::chrono_literals;

constexpr char kDefaultJson[] =
    R"({"state":"unknown","label":"Нет связи с сервером","playersOnline":null,"playersMax":null,"ping":null,"message":"Альфа тестирование"})";

// Starts from the default, so message and ping keep their default values and only state, label and
// counts change.
ServerStatus online(std::uint32_t players, std::uint32_t max) {
  ServerStatus status = default_status();
  status.state = "online";
  status.label = "Сервер работает";
  status.players_online = players;
  status.players_max = max;
  return status;
}

// Keys come out in a fixed order, absent counts and ping are written as null, and a ping of 0 is
// still written as a number.
TEST(ServerStatusReply, WritesEveryKeyInItsOrder) {
  EXPECT_EQ(serialize_server_status(default_status()), kDefaultJson);
  ServerStatus pinged = online(3, 20);
  pinged.ping = 0;
  EXPECT_EQ(
      serialize_server_status(pinged),
      R"({"state":"online","label":"Сервер работает","playersOnline":3,"playersMax":20,"ping":0,"message":"Альфа тестирование"})");
}

// A stored count is still reported at 89.9 s and dropped at exactly 90 s, so the age limit is
// strict; only the counts are kept, not the whole status.
TEST(PlayerCountCache, ReportsCountsForUnderNinetySeconds) {
  test::ManualClock clock;
  PlayerCountCache cache;
  EXPECT_FALSE(cache.recent(clock.monotonic_now()));
  cache.store(online(12, 100), clock.monotonic_now());
  clock.advance(89900ms);
  EXPECT_EQ(cache.recent(clock.monotonic_now()), (PlayerCounts{12, 100}));
  clock.advance(100ms);
  EXPECT_FALSE(cache.recent(clock.monotonic_now()));
}

// An offline status carries no counts, and passing it through the command clears the earlier ones
// instead of keeping them.
TEST(ServerStatusCommand, EmptiesTheCacheForAStatusWithoutCounts) {
  test::ManualClock clock;
  PlayerCountCache cache;
  EXPECT_NE(server_status([] { return online(12, 100); }, cache, clock), kDefaultJson);
  EXPECT_TRUE(cache.recent(clock.monotonic_now()));
  ServerStatus offline = default_status();
  offline.state = "offline";
  offline.label = "Сервер выключен";
  server_status([&] { return offline; }, cache, clock);
  EXPECT_FALSE(cache.recent(clock.monotonic_now()));
}

// A query that throws is caught: the command answers the default reply and clears the cache, so no
// old counts are shown after a failed query.
TEST(ServerStatusCommand, AnswersTheDefaultWhenTheQueryBreaksDown) {
  test::ManualClock clock;
  PlayerCountCache cache;
  cache.store(online(1, 2), clock.monotonic_now());
  auto broken = []() -> ServerStatus { throw std::runtime_error("pool task died"); };
  EXPECT_EQ(server_status(broken, cache, clock), kDefaultJson);
  EXPECT_FALSE(cache.recent(clock.monotonic_now()));
}

// Labels are letters, digits and inner hyphens, 1 to 63 characters long, joined by single dots
// with no leading or trailing dot; IPv4 and IPv6 literals are also accepted.
TEST(TlsName, TakesHostNamesAndIpLiteralsOnly) {
  for (const char* name : {"localhost", "mc.quelmarin.ru", "a-b.example", "127.0.0.1", "::1",
                           "2001:db8::1", "x1.y2"}) {
    EXPECT_TRUE(is_valid_tls_name(name)) << name;
  }
  const std::string long_label(64, 'a');
  for (const std::string& name :
       {std::string(""), std::string("-a.example"), std::string("a-.example"), std::string("a..b"),
        std::string("a_b.example"), std::string("host name"), long_label + ".example",
        std::string(".example"), std::string("a.example.")}) {
    EXPECT_FALSE(is_valid_tls_name(name)) << name;
  }
}

}  // namespace
}  // namespace qm::server_status
