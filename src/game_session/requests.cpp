/*
 * Talks to the game-session service by HTTP POST. exchange builds each request with a bearer,
 * no-store and bounded timeouts, streams the reply into ReplySink, and parses the body as JSON.
 * request_session_capability authenticates as the approved device. request_game_ticket
 * authenticates with the capability's bearer and sends the game's challenge as the body.
 * open_game_session ties a capability to the signed-in account and stamps its issue time for later
 * renewal.
 */
#include <algorithm>

#include "common/json.h"
#include "common/json_write.h"
#include "device/device_request.h"
#include "game_session/messages.h"
#include "game_session/session.h"
#include "network/backend.h"
#include "network/http.h"

namespace qm::game_session {
namespace {

constexpr std::chrono::milliseconds kConnectTimeout{2000};
constexpr std::size_t kMaxReplyBytes = 32768;

// Learns the status before any body byte, so a refusal with a large body still reads as a
// refusal, and stops reading at the bound.
class ReplySink final : public network::BodySink {
 public:
  Result<void> on_head(const network::HttpHead& head) override {
    // Only 200-299 is accepted, so a redirect reply also reads as a refusal.
    if (head.status < 200 || head.status > 299) {
      refused = true;
      return fail("refused");
    }
    return {};
  }
  Result<void> on_body(std::string_view bytes) override {
    // The bound is on the running total: 32768 bytes in all is accepted and one byte more fails,
    // however the body is chunked.
    if (body.size() + bytes.size() > kMaxReplyBytes) {
      too_large = true;
      return fail("too large");
    }
    body.append(bytes);
    return {};
  }

  bool refused = false;
  bool too_large = false;
  std::string body;
};

struct ServiceRequest {
  std::string path;
  std::string bearer;
  std::optional<std::string> json_body;
};

// Sends one request with the service's own client (no fallback address, no redirects) and
// returns the reply body as JSON.
Result<nlohmann::json> exchange(const GameSession& session, const ServiceRequest& service) {
  auto url = network::backend_endpoint(session.base_url, service.path);
  if (!url) return fail(messages::kBadServiceAddress);
  network::HttpRequest request = network::make_request("POST", *url, *session.context.config);
  const Config& config = *session.context.config;
  request.total_timeout = config.game_session_timeout;
  // The connect phase gets at most 2 s and never more than the whole request. For example, a 1500
  // ms session timeout gives 1500 ms for both.
  request.connect_timeout = std::min(kConnectTimeout, config.game_session_timeout);
  request.headers.push_back({"Authorization", "Bearer " + service.bearer});
  request.headers.push_back({"Cache-Control", "no-store"});
  if (service.json_body) {
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = *service.json_body;
  }
  ReplySink sink;
  auto head = network::send_streaming(request, sink);
  // The sink's flags are checked before the send's own result, so a refusal or an oversized body
  // gets its own text whatever the send returned. Only other failures read as the service being
  // unavailable.
  if (sink.refused) return fail(messages::kLoginNotAllowed);
  if (sink.too_large) return fail(messages::kBadServiceReply);
  if (!head) return fail(messages::kServiceUnavailable);
  auto value = parse_json(sink.body);
  if (!value) return fail(map_login_service_reply_error(value.error()));
  return std::move(*value);
}

// Letters A-Z and a-z match either case; every other byte must be equal.
bool same_account(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Folding is ASCII-only: "Alice" equals "ALICE", but a Cyrillic letter must match byte for
    // byte.
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

Result<Capability> request_session_capability(const GameSession& session) {
  QM_TRY_ASSIGN(device, device::require_trusted_device(*session.context.credentials,
                                                       session.base_url.serialize()));
  // The device secret is the bearer here, and there is no body, so no Content-Type header is sent.
  ServiceRequest request{"api/auth/devices/" + device.device_id + "/game-session-capability",
                         device.secret, std::nullopt};
  QM_TRY_ASSIGN(value, exchange(session, request));
  auto capability = read_capability(value);
  if (!capability) return fail(map_login_service_reply_error(capability.error()));
  if (!is_valid_capability(*capability)) return fail(messages::kBadGameProfile);
  return std::move(*capability);
}

Result<Ticket> request_game_ticket(const GameSession& session, const std::string& bearer,
                                   const Challenge& challenge) {
  nlohmann::ordered_json body;
  body["serverId"] = challenge.server_id;
  body["bootId"] = challenge.boot_id;
  body["connectionId"] = challenge.connection_id;
  body["nonce"] = challenge.nonce;
  QM_TRY_ASSIGN(value, exchange(session, {"api/game-sessions", bearer, dump_compact(body)}));
  auto ticket = read_ticket(value);
  if (!ticket) return fail(map_login_service_reply_error(ticket.error()));
  return std::move(*ticket);
}

Result<GameSession> open_game_session(const SessionContext& context,
                                      const std::string& account_name) {
  QM_TRY_ASSIGN(base, network::parse_backend_base(context.config->backend_base));
  GameSession session;
  session.base_url = base;
  session.context = context;
  session.tls_host = base.host_for_connect();
  session.tls_port = static_cast<std::uint16_t>(context.config->game_tls_port);
  QM_TRY_ASSIGN(capability, request_session_capability(session));
  // The service's username is compared with the signed-in account name, and a mismatch fails
  // before any session is returned.
  if (!same_account(capability.username, account_name)) return fail(messages::kOtherAccount);
  session.capability = std::move(capability);
  // Taken after the request has returned, so refresh_capability measures the 570 s age from this
  // moment.
  session.issued_at = context.clock->monotonic_now();
  return session;
}

}  // namespace qm::game_session
