/*
 * Produces the launcher's server status card as compact JSON and remembers its player counts for
 * other readers. query_server_status tries the backend's status API first: fetch_status_https
 * collects the body through StatusBody and read_status_reply interprets it. It then tries the TLS
 * ping, and falls back to default_status. server_status runs a query, stores its counts in a
 * PlayerCountCache and serializes the result. The cache holds one mutex-guarded slot; each store
 * replaces or empties it, and recent reads it against a 90-second lifetime.
 */
#include "server_status/status.h"

#include <nlohmann/json.hpp>
#include <string_view>

#include "common/json.h"
#include "common/json_write.h"
#include "network/backend.h"
#include "network/fallback.h"
#include "network/http.h"
#include "server_status/messages.h"

namespace qm::server_status {
namespace {

constexpr std::size_t kMaxStatusBody = 4096;
constexpr auto kCountLifetime = std::chrono::seconds(90);

// The three optionals start empty and only online_status fills them, so offline and unknown
// statuses carry no counts and no ping.
ServerStatus make_status(std::string_view state, std::string_view label) {
  return {std::string(state), std::string(label), std::nullopt,
          std::nullopt,       std::nullopt,       std::string(messages::kMessage)};
}

ServerStatus online_status(PlayerCounts counts, std::optional<std::uint64_t> ping) {
  ServerStatus status = make_status(messages::kOnline, messages::kOnlineLabel);
  status.players_online = counts.online;
  status.players_max = counts.max;
  status.ping = ping;
  return status;
}

// A count of the status API: a JSON integer without sign, fraction or exponent, within bounds.
std::optional<std::uint32_t> api_count(const nlohmann::json& reply, const char* key,
                                       std::uint64_t minimum) {
  auto found = reply.find(key);
  if (found == reply.end() || !found->is_number_unsigned()) return std::nullopt;
  const auto value = found->get<std::uint64_t>();
  if (value < minimum || value > kMaxPlayers) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// Collects the reply body; refuses a status outside 2xx before any body byte and stops at once
// when the body outgrows its bound.
class StatusBody final : public network::BodySink {
 public:
  Result<void> on_head(const network::HttpHead& head) override {
    // Failing in on_head stops the transfer before any body is collected, so an error page is
    // never parsed as a status.
    if (head.status < 200 || head.status > 299) return fail(messages::kHttpsStatus);
    return {};
  }
  Result<void> on_body(std::string_view bytes) override {
    // text never exceeds kMaxStatusBody, so the subtraction cannot wrap. Example: with 4000 bytes
    // held, a 100-byte chunk exceeds the 96 left and fails, while a 96-byte chunk fits exactly.
    if (bytes.size() > kMaxStatusBody - text.size()) return fail(messages::kStatusTooLarge);
    text.append(bytes);
    return {};
  }
  std::string text;
};

Result<ServerStatus> read_status_reply(std::string_view body) {
  Result<nlohmann::json> parsed = parse_json(body);
  if (!parsed) return fail(messages::kInvalidStatus);
  const nlohmann::json& reply = *parsed;
  const nlohmann::json* state = nullptr;
  if (reply.is_object()) {
    auto found = reply.find("state");
    if (found != reply.end() && found->is_string()) state = &*found;
  }
  if (state == nullptr) return fail(messages::kInvalidState);
  const auto& name = state->get_ref<const std::string&>();
  // State names are matched case for case. Offline and unknown replies need no counts, and any
  // other string fails.
  if (name == "OFFLINE") return make_status(messages::kOffline, messages::kOfflineLabel);
  if (name == "UNKNOWN") return make_status(messages::kUnknown, messages::kUnknownLabel);
  if (name != "ONLINE") return fail(messages::kInvalidState);
  auto online = api_count(reply, "playersOnline", 0);
  if (!online) return fail(messages::kInvalidCount);
  // A limit of zero is refused, while zero players online is allowed.
  auto max = api_count(reply, "playersMax", 1);
  if (!max) return fail(messages::kInvalidMaximum);
  return online_status({*online, *max}, std::nullopt);
}

}  // namespace

ServerStatus default_status() { return make_status(messages::kUnknown, messages::kUnknownLabel); }

std::string serialize_server_status(const ServerStatus& status) {
  auto optional = [](const auto& value) {
    // An empty optional becomes JSON null, so all six keys are always written.
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
  };
  nlohmann::ordered_json out;
  out["state"] = status.state;
  out["label"] = status.label;
  out["playersOnline"] = optional(status.players_online);
  out["playersMax"] = optional(status.players_max);
  out["ping"] = optional(status.ping);
  out["message"] = status.message;
  // ordered_json keeps insertion order, which yields the key order the header promises.
  return dump_compact(out);
}

void PlayerCountCache::store(const ServerStatus& status,
                             std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(mutex_);
  // Both counts must be present. A status missing either, such as the default one, empties the
  // slot, so recent then gives nothing.
  if (status.players_online && status.players_max) {
    slot_ = Entry{now, {*status.players_online, *status.players_max}};
  } else {
    slot_.reset();
  }
}

std::optional<PlayerCounts> PlayerCountCache::recent(
    std::chrono::steady_clock::time_point now) const {
  std::optional<Entry> entry;
  {
    std::lock_guard lock(mutex_);
    // The entry is copied under the lock and checked after the lock is released, so the age check
    // holds no lock.
    entry = slot_;
  }
  if (!entry) return std::nullopt;
  // At most 89 whole seconds old.
  if (std::chrono::duration_cast<std::chrono::seconds>(now - entry->stored) >= kCountLifetime) {
    return std::nullopt;
  }
  return entry->counts;
}

PlayerCountCache& player_count_cache() {
  // A function-local static is initialized once even when first calls race, and the pointer is
  // never deleted.
  static PlayerCountCache* cache = new PlayerCountCache();
  return *cache;
}

std::optional<PlayerCounts> recent_player_counts(const Clock& clock) {
  return player_count_cache().recent(clock.monotonic_now());
}

Result<ServerStatus> fetch_status_https(const Config& config, const StatusApiLimits& limits) {
  Result<Url> base = network::parse_backend_base(config.backend_base);
  if (!base) return fail(messages::kHttpUnavailable);
  Result<Url> endpoint = network::backend_endpoint(*base, "/api/launcher/server-status");
  Result<network::FallbackAddress> fallback =
      network::parse_fallback_address(config.fallback_address);
  // A bad backend base, endpoint or fallback address all mean the request cannot be formed, so
  // they share the kHttpUnavailable reason.
  if (!endpoint || !fallback) return fail(messages::kHttpUnavailable);

  network::HttpRequest request = network::make_request("GET", *endpoint, config);
  request.connect_timeout = limits.connect;
  request.total_timeout = limits.total;
  StatusBody body;
  auto head = network::send_blocking_with_fallback(request, body, *base, *fallback);
  if (!head) {
    const network::HttpError& error = head.error();
    // An aborted transfer keeps its own detail text as the reason.
    if (error.kind == network::HttpErrorKind::kAborted) return fail(error.detail);
    if (error.kind == network::HttpErrorKind::kBuild) return fail(messages::kHttpUnavailable);
    // Nothing arrived: the request could not be sent. Something arrived: the body broke off.
    if (error.connect_phase) return fail(messages::kHttpsUnavailable);
    return fail(messages::kHttpsInterrupted);
  }
  return read_status_reply(body.text);
}

ServerStatus query_server_status(const StatusSources& sources) {
  const Config& config = *sources.config;
  // The ping runs only when the API gave no status, and the API's failure reason is dropped.
  if (Result<ServerStatus> api = fetch_status_https(config, sources.api_limits)) return *api;
  Result<Url> base = network::parse_backend_base(config.backend_base);
  // Ports above 0xFFFF skip the ping rather than being cut to 16 bits, and a missing trust store
  // skips it as well.
  if (base && sources.trust && config.game_tls_port <= 0xFFFF) {
    Result<PingResult> pinged =
        ping_game_server(base->host_for_connect(), static_cast<std::uint16_t>(config.game_tls_port),
                         *sources.trust, sources.ping_limits, sources.ping_seams);
    // Only a ping answer carries a round-trip time; an API answer leaves ping empty.
    if (pinged) return online_status(pinged->players, pinged->ping_ms);
  }
  return default_status();
}

std::string server_status(const std::function<ServerStatus()>& query, PlayerCountCache& cache,
                          const Clock& clock) {
  ServerStatus status = default_status();
  try {
    status = query();
  } catch (...) {  // NOLINT(bugprone-empty-catch): a failed query leaves the default status
    // The query broke down: the status stays the default, as if nothing answered.
  }
  // The store runs on every path. A query that breaks down ends in the default status, so it
  // clears the cached counts instead of leaving old ones in place.
  cache.store(status, clock.monotonic_now());
  return serialize_server_status(status);
}

}  // namespace qm::server_status
