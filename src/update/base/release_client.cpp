/*
 * Builds the update's HTTP client from configuration and shapes every request it sends: each GET
 * carries fixed timeouts, keep-alive and a large receive buffer, and sending goes through the
 * backend's fallback path.
 */
#include "update/base/release_client.h"

#include <chrono>

#include "network/fallback.h"
#include "update/base/messages.h"

namespace qm::update {

using namespace std::chrono_literals;

Result<ReleaseClient> ReleaseClient::build(const Config& config, Sleeper& sleeper) {
  auto base = network::parse_backend_base(config.backend_base);
  auto fallback = network::parse_fallback_address(config.fallback_address);
  // Both addresses are parsed once here, so a bad value fails the build before any request is
  // made.
  if (!base || !fallback) return fail(messages::kHttpUnavailable);
  return ReleaseClient(config, sleeper, std::move(*base), std::move(*fallback));
}

network::HttpRequest ReleaseClient::get(const Url& url) const {
  network::HttpRequest request = network::make_request("GET", url, config_);
  request.connect_timeout = 12s;
  request.total_timeout = 90s;
  request.tcp_keepalive = true;
  // Game files are large: fewer, larger reads than the library's default 16 KiB.
  request.receive_buffer_bytes = std::size_t{256} * 1024;
  return request;
}

network::HttpResult<network::HttpHead> ReleaseClient::send_streaming(
    const network::HttpRequest& request, network::BodySink& sink,
    network::HttpSession* session) const {
  // Each call reuses the base and fallback parsed once in build.
  return network::send_blocking_with_fallback(request, sink, backend_base_, fallback_, session);
}

}  // namespace qm::update
