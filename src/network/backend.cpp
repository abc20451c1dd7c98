/*
 * Checks the launcher's fixed configuration before anything starts and shapes backend URLs.
 * validate_config runs the backend base, fallback address, release key, community links and hosts
 * through their own checks, returning the first failure with its message. parse_backend_base and
 * backend_endpoint give the base and the URLs joined to it, and is_fallback_eligible decides
 * whether a request may go to the fallback address.
 */
#include "network/backend.h"

#include <optional>

#include "network/messages.h"

namespace qm::network {
namespace {

std::unexpected<std::string> invalid_base() { return fail(messages::kInvalidBackendEndpoint); }
std::unexpected<std::string> invalid_fallback() { return fail(messages::kInvalidFallbackAddress); }
std::unexpected<std::string> invalid_config(std::string_view member) {
  return fail(std::string(messages::kInvalidConfigPrefix) + std::string(member));
}

bool is_loopback_host(std::string_view host) {
  return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

// A decimal number of 1 to `max_digits` digits without a leading zero (a lone "0" is fine).
std::optional<unsigned> read_decimal(std::string_view text, std::size_t max_digits) {
  // The digit limit also keeps `value` far below unsigned overflow: five digits reach at most
  // 99999. "007" is refused, "0" and "65535" are read.
  if (text.empty() || text.size() > max_digits) return std::nullopt;
  if (text.size() > 1 && text[0] == '0') return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

// The empty string passes; callers check the length themselves.
bool is_lower_hex(std::string_view text) {
  return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

bool is_https_link(std::string_view text) {
  const Result<Url> url = parse_url(text);
  return url && url->scheme == "https";
}

// A host as the URL parser writes it, so that comparing it with a parsed URL's host is exact.
bool is_normalised_host(const std::string& host) {
  // The round trip refuses any text the parser would rewrite or that carries more than a host,
  // such as a port or a path, since the serialization must be exactly scheme, host and slash.
  const Result<Url> url = parse_url("https://" + host + "/");
  return url && url->host == host && url->serialize() == "https://" + host + "/";
}

}  // namespace

Result<Url> parse_backend_base(std::string_view text) {
  const Result<Url> url = parse_url(text);
  if (!url) return invalid_base();
  if (url->scheme != "https" && !(url->scheme == "http" && is_loopback_host(url->host))) {
    return invalid_base();
  }
  if (!url->username.empty() || !url->password.empty()) return invalid_base();
  if (url->query || url->fragment) return invalid_base();
  // The base must carry no path beyond "/", so endpoints are joined onto the host's root.
  if (url->path != "/") return invalid_base();
  return *url;
}

bool is_fallback_eligible(const Url& request_url, const Url& backend_base) {
  // Only https to the backend's own host on the default port or 443, without credentials, may use
  // the fallback address.
  return request_url.scheme == "https" && request_url.host == backend_base.host &&
         (!request_url.port || *request_url.port == 443) && request_url.username.empty() &&
         request_url.password.empty();
}

Result<Url> backend_endpoint(const Url& base, std::string_view path) {
  Result<Url> url = join_url(base, path);
  // A join failure is reported as an invalid backend endpoint, not with the join's own error.
  if (!url) return invalid_base();
  return url;
}

Result<FallbackAddress> parse_fallback_address(std::string_view text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return invalid_fallback();
  const std::string_view ip = text.substr(0, colon);
  const std::optional<unsigned> port = read_decimal(text.substr(colon + 1), 5);
  if (!port || *port == 0 || *port > 65535) return invalid_fallback();

  std::size_t start = 0;
  for (int octet = 0; octet < 4; ++octet) {
    // The fourth octet runs to the end of the IP, so any extra dot lands in it and fails:
    // "10.0.0.1.5" leaves "1.5" for the last octet.
    const std::size_t dot = octet < 3 ? ip.find('.', start) : ip.size();
    if (dot == std::string_view::npos) return invalid_fallback();
    const std::optional<unsigned> value = read_decimal(ip.substr(start, dot - start), 3);
    if (!value || *value > 255) return invalid_fallback();
    start = dot + 1;
  }
  return FallbackAddress{std::string(ip), static_cast<std::uint16_t>(*port)};
}

Result<void> validate_config(const Config& config) {
  QM_TRY(parse_backend_base(config.backend_base));
  const Result<FallbackAddress> fallback = parse_fallback_address(config.fallback_address);
  // Beyond being well formed, the fallback address must use port 443.
  if (!fallback || fallback->port != 443) return invalid_fallback();
  // The release key must be exactly 64 lower-case hex characters; upper-case digits are refused.
  if (config.release_public_key.size() != 64 || !is_lower_hex(config.release_public_key)) {
    return invalid_config("release_public_key");
  }
  if (!is_https_link(config.discord_url)) return invalid_config("discord_url");
  if (!is_https_link(config.telegram_url)) return invalid_config("telegram_url");
  if (!is_normalised_host(config.telegram_short_host)) return invalid_config("telegram_short_host");
  if (!is_normalised_host(config.skin_texture_host)) return invalid_config("skin_texture_host");
  return {};
}

}  // namespace qm::network
