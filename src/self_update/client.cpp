/*
 * Builds the update's HTTPS client from an HTTP session and sorts each GET into done, refused or
 * broken. StatusSink sits between the network layer and the caller's sink. It stops on a 4xx or
 * 5xx head and records whether a head was accepted, so get can tell a reply that never became
 * usable from one that broke off later.
 */
#include "self_update/client.h"

#include <chrono>
#include <string>

#include "common/url.h"
#include "network/http.h"
#include "self_update/messages.h"

namespace qm::self_update {
namespace {

using namespace std::chrono_literals;

class StatusSink final : public network::BodySink {
 public:
  explicit StatusSink(UpdateBodySink& inner) : inner_(inner) {}

  Result<void> on_head(const network::HttpHead& head) override {
    // For example, a 404 or 503 stops the transfer before any body reaches the caller's sink; 2xx
    // and 3xx pass.
    if (head.status >= 400 && head.status <= 599) {
      refused_ = true;
      return fail("refused status " + std::to_string(head.status));
    }
    head_ = true;
    return {};
  }
  Result<void> on_body(std::string_view bytes) override { return inner_.on_body(bytes); }

  bool head() const { return head_; }
  bool refused() const { return refused_; }

 private:
  UpdateBodySink& inner_;
  bool head_ = false;
  bool refused_ = false;
};

}  // namespace

std::optional<UpdateClient> UpdateClient::build(const Config& config) {
  auto session = std::make_unique<network::HttpSession>();
  if (!session->is_ready()) return std::nullopt;
  return UpdateClient(config, std::move(session));
}

Result<UpdateClient> update_http_client(const Config& config, BuildUpdateClient build) {
  auto client = build(config);
  if (!client) return fail(std::string(messages::kCannotConnect));
  return std::move(*client);
}

Transfer UpdateClient::get(std::string_view url_text, UpdateBodySink& sink) const {
  Result<Url> url = parse_url(url_text);
  // An unparsable URL, or any scheme other than https, is refused before a request is made.
  if (!url || url->scheme != "https") return Transfer::kRefused;
  network::HttpRequest request = network::make_request("GET", std::move(*url), config_);
  request.connect_timeout = 15s;
  request.total_timeout = 300s;
  StatusSink status(sink);
  auto head = network::send_streaming(request, status, session_.get());
  if (head) return Transfer::kDone;
  // A failure after a refused status, or before any head arrived, is kRefused. Once a head was
  // accepted, the failure came from the body or the sink, so it is kBroken.
  if (status.refused() || !status.head()) return Transfer::kRefused;
  return Transfer::kBroken;
}

}  // namespace qm::self_update
