#include "account/backend_exchange.h"

#include "common/json.h"
#include "network/fallback.h"
#include "network/http.h"

namespace qm::account {
namespace {

constexpr std::chrono::milliseconds kConnectTimeout{5000};
constexpr std::chrono::milliseconds kTotalTimeout{15000};

}  // namespace

nlohmann::json parse_reply_body(const std::string& body) {
  // Passed through to the page as it came, so a repeated key keeps its last value as the
  // backend's own JSON libraries do, rather than losing the whole body.
  auto parsed =
      parse_json(body, {.max_depth = kDocumentDepth, .duplicates = DuplicateKeys::last_wins});
  if (!parsed) return nullptr;
  return std::move(*parsed);
}

Result<BackendReply> exchange_with_backend(const Config& config, const Url& backend_base,
                                           const BackendExchange& exchange,
                                           const ExchangeTexts& texts) {
  // Checked at start-up; a bad value here means no client can be built.
  auto fallback = network::parse_fallback_address(config.fallback_address);
  if (!fallback) return fail(texts.unavailable);

  network::HttpRequest request =
      network::make_request(exchange.get ? "GET" : "POST", exchange.url, config);
  request.connect_timeout = kConnectTimeout;
  request.total_timeout = kTotalTimeout;
  request.max_body_bytes = exchange.reply_bound;
  // The HTTP layer refuses a header value holding CR, LF or NUL before anything is sent, so a
  // tampered stored secret cannot add headers of its own.
  if (exchange.bearer) request.headers.push_back({"Authorization", "Bearer " + *exchange.bearer});
  if (exchange.json_body) {
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = *exchange.json_body;
  }
  request.headers.push_back({"Cache-Control", "no-store"});

  auto response = network::send_with_fallback(request, backend_base, *fallback);
  if (!response) {
    if (response.error().kind == network::HttpErrorKind::kTooLarge) return fail(texts.too_large);
    return fail(texts.unavailable);
  }
  return BackendReply{static_cast<std::uint16_t>(response->status),
                      parse_reply_body(response->body)};
}

}  // namespace qm::account
