/*
 * Checks fallback_request, which copies a request for a retry through the fallback address. It
 * keeps the method, URL, headers, body, size cap and CA file. It replaces the route, timeouts,
 * proxy use and keepalive.
 */
#include <gtest/gtest.h>

#include "network/fallback.h"

namespace qm::network {
namespace {

TEST(FallbackRequest, KeepsTheExchangeAndSwapsTheClientSettings) {
  HttpRequest request;
  request.method = "POST";
  request.url = parse_url("https://backend.test/api/game-sessions").value();
  request.headers = {{"Authorization", "Bearer t"}};
  request.body = "{}";
  request.max_body_bytes = 4096;
  request.connect_timeout = std::chrono::milliseconds(2000);
  request.total_timeout = std::chrono::milliseconds(5000);
  // An existing route to another address, which the retry must drop.
  request.connect_to = {"backend.test:443:127.0.0.1:1"};
  request.ca_file = "/tmp/ca.pem";
  request.tcp_keepalive = true;
  const Url base = parse_backend_base("https://backend.test/").value();

  for (auto total : {kAsyncFallbackTotal, kBlockingFallbackTotal}) {
    // The new route has the form host:443:address:port, built from the base host and the fallback
    // address.
    HttpRequest retry = fallback_request(request, base, FallbackAddress{"10.1.2.3", 443}, total);

    EXPECT_EQ(retry.method, request.method);
    EXPECT_EQ(retry.url, request.url);
    EXPECT_EQ(retry.headers, request.headers);
    EXPECT_EQ(retry.body, request.body);
    EXPECT_EQ(retry.max_body_bytes, request.max_body_bytes);
    EXPECT_EQ(retry.ca_file, request.ca_file);
    // Only the fallback route: an earlier route for the same name would otherwise win.
    EXPECT_EQ(retry.connect_to, std::vector<std::string>{"backend.test:443:10.1.2.3:443"});
    // The connect timeout becomes 12000 ms whatever the request had, here 2000 ms.
    EXPECT_EQ(retry.connect_timeout, std::chrono::milliseconds(12000));
    EXPECT_EQ(retry.total_timeout, total);
    EXPECT_FALSE(retry.use_proxy);
    EXPECT_FALSE(retry.tcp_keepalive);
  }
  // The async and blocking totals are 30 s and 90 s.
  EXPECT_EQ(kAsyncFallbackTotal, std::chrono::milliseconds(30000));
  EXPECT_EQ(kBlockingFallbackTotal, std::chrono::milliseconds(90000));
}

}  // namespace
}  // namespace qm::network
