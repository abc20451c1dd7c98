/*
 * Tests is_fallback_eligible, which decides whether a request may be retried through the fallback
 * address. That is allowed only for https to the backend's own host on port 443 without userinfo.
 * It also tests parse_fallback_address, which accepts only a strict dotted IPv4 address and a port
 * from 1 to 65535. Every refusal carries the message "Invalid fallback address".
 */
#include <gtest/gtest.h>

#include <string_view>

#include "network/backend.h"

namespace qm::network {
namespace {

TEST(FallbackEligibility, OnlyHttpsToTheBackendHostOnPort443WithoutUserinfo) {
  const Url backend = parse_backend_base("https://backend.test/").value();
  const struct {
    std::string_view url;
    bool eligible;
  } cases[] = {
      {"https://backend.test/x", true},
      {"https://backend.test:443/x", true},
      {"https://BACKEND.test/api?q#f", true},
      {"https://backend.test:8443/x", false},
      {"http://backend.test/x", false},
      {"http://backend.test:443/x", false},
      {"https://u@backend.test/x", false},
      {"https://u:p@backend.test/x", false},
      {"https://:p@backend.test/x", false},
      {"https://other.test/x", false},
      {"https://backend.test.other.test/x", false},
      {"https://backend.test./x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_fallback_eligible(parse_url(c.url).value(), backend), c.eligible) << c.url;
  }
}

TEST(FallbackEligibility, AnExplicit443InAHandBuiltUrlCounts) {
  const Url backend = parse_backend_base("https://backend.test/").value();
  Url request = parse_url("https://backend.test/x").value();
  // A port set by hand to 443 counts the same as the default port left out.
  request.port = 443;
  EXPECT_TRUE(is_fallback_eligible(request, backend));
}

TEST(FallbackAddress, ReadsADottedIpv4AndAPort) {
  EXPECT_EQ(parse_fallback_address("185.104.112.57:443"), (FallbackAddress{"185.104.112.57", 443}));
  EXPECT_EQ(parse_fallback_address("0.0.0.0:1"), (FallbackAddress{"0.0.0.0", 1}));
  EXPECT_EQ(parse_fallback_address("255.255.255.255:65535"),
            (FallbackAddress{"255.255.255.255", 65535}));
  // Refused forms include a missing address or port, three or five octets, an octet over 255,
  // leading zeros in an octet or the port, port 0 or 65536, hex, short forms, IPv6, names, signs
  // and surrounding spaces.
  for (const std::string_view text : {"",
                                      "1.2.3.4",
                                      "1.2.3.4:",
                                      ":443",
                                      "1.2.3:443",
                                      "1.2.3.4.5:443",
                                      "256.1.1.1:443",
                                      "01.2.3.4:443",
                                      "1.2.3.4:0443",
                                      "1.2.3.4:0",
                                      "1.2.3.4:65536",
                                      "1..3.4:443",
                                      " 1.2.3.4:443",
                                      "1.2.3.4:443 ",
                                      "0x7f.0.0.1:443",
                                      "127.1:443",
                                      "[::1]:443",
                                      "host.test:443",
                                      "+1.2.3.4:443",
                                      "1.2.3.-4:443",
                                      "1.2.3.4:44a"}) {
    const Result<FallbackAddress> address = parse_fallback_address(text);
    ASSERT_FALSE(address.has_value()) << text;
    EXPECT_EQ(address.error(), "Invalid fallback address") << text;
  }
}

}  // namespace
}  // namespace qm::network
