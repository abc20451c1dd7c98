#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/config.h"
#include "common/result.h"
#include "common/url.h"

namespace qm::network {

// Checks the backend base: https (http only for "localhost", "127.0.0.1" and "[::1]"), no
// userinfo, query or fragment, path exactly "/". Fails with "Invalid Backend endpoint".
Result<Url> parse_backend_base(std::string_view text);

// Whether a request may be retried through the fixed fallback address: https to exactly the
// backend's host on port 443, without userinfo. The fallback pins the backend's name to one
// address, so it must never carry a request meant for any other host.
bool is_fallback_eligible(const Url& request_url, const Url& backend_base);

// The endpoint URL for `path` on the backend: the URL join of `path` onto `base`, so on a base
// whose path is "/" both "/api/x" and "api/x" give ".../api/x". `path` is a fixed text of the
// program. Fails with "Invalid Backend endpoint".
Result<Url> backend_endpoint(const Url& base, std::string_view path);

// The fixed IPv4 socket address that reaches the backend when its name does not.
struct FallbackAddress {
  std::string ip;  // dotted decimal, four octets
  std::uint16_t port = 0;
  bool operator==(const FallbackAddress&) const = default;
};

// Reads "a.b.c.d:port": four decimal octets 0-255 without leading zeros, and a port 1-65535.
// Fails with "Invalid fallback address".
Result<FallbackAddress> parse_fallback_address(std::string_view text);

// Checks the product's fixed values once at start-up, so a bad one stops the program before any
// request: the backend base, the fallback address (port 443), the release key (64 lower-case
// hex digits), the community links (https URLs) and the messenger and skin hosts (host names in
// the form the URL parser writes them).
Result<void> validate_config(const Config& config);

}  // namespace qm::network
