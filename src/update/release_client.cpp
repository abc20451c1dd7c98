/*
 * Builds and sends the release client's HTTP requests. GET requests get fixed timeouts and TCP
 * keep-alive, and both send paths pass straight to the network layer with an optional session.
 */
#include "update/release_client.h"

#include <chrono>

namespace qm::update {

using namespace std::chrono_literals;

network::HttpRequest ReleaseClient::get(const Url& url) const {
  network::HttpRequest request = network::make_request("GET", url, config_);
  // These timeouts apply to every GET this client builds, on top of what make_request takes from
  // the config.
  request.connect_timeout = 12s;
  request.total_timeout = 90s;
  request.tcp_keepalive = true;
  return request;
}

network::HttpResult<network::HttpResponse> ReleaseClient::send(
    const network::HttpRequest& request, network::HttpSession* session) const {
  return network::send(request, session);
}

network::HttpResult<network::HttpHead> ReleaseClient::send_streaming(
    const network::HttpRequest& request, network::BodySink& sink,
    network::HttpSession* session) const {
  return network::send_streaming(request, sink, session);
}

}  // namespace qm::update
