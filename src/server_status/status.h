#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/clock.h"
#include "common/config.h"
#include "common/result.h"
#include "server_status/ping.h"
#include "server_status/ping_protocol.h"
#include "server_status/tls_stream.h"

namespace qm::server_status {

// The reply of `server_status`.
struct ServerStatus {
  std::string state;  // "online", "offline" or "unknown"
  std::string label;
  std::optional<std::uint32_t> players_online;
  std::optional<std::uint32_t> players_max;
  std::optional<std::uint64_t> ping;
  std::string message;

  bool operator==(const ServerStatus&) const = default;
};

// "unknown" with "Нет связи с сервером" and nothing else known: the answer when no source answers.
ServerStatus default_status();
// {"state","label","playersOnline","playersMax","ping","message"}, in this order.
std::string serialize_server_status(const ServerStatus& status);

// The player counts of the latest status, for the presence thread; one process-wide slot.
class PlayerCountCache {
 public:
  // Keeps the status's counts with `now`, or empties the slot when it has none.
  void store(const ServerStatus& status, std::chrono::steady_clock::time_point now);
  // The counts when they were stored less than 90 s before `now`.
  std::optional<PlayerCounts> recent(std::chrono::steady_clock::time_point now) const;

 private:
  struct Entry {
    std::chrono::steady_clock::time_point stored;
    PlayerCounts counts;
  };
  mutable std::mutex mutex_;
  std::optional<Entry> slot_;
};

// The process's cache; never destroyed, since the presence thread may read it while the process
// ends.
PlayerCountCache& player_count_cache();

// The process cache's counts when younger than 90 s.
std::optional<PlayerCounts> recent_player_counts(const Clock& clock = system_clock());

// Time limits of the status API request.
struct StatusApiLimits {
  std::chrono::milliseconds connect{5000};
  std::chrono::milliseconds total{8000};
};

// Everything the status sources need.
struct StatusSources {
  const Config* config = nullptr;
  std::shared_ptr<const TrustStore> trust;  // the roots the game server's certificate must reach
  StatusApiLimits api_limits;
  PingLimits ping_limits;
  PingSeams ping_seams;
};

// The backend's status API: GET "/api/launcher/server-status" (within `limits`, retried once
// through the fallback address when the connection fails); the status or the reason text.
Result<ServerStatus> fetch_status_https(const Config& config, const StatusApiLimits& limits = {});

// The status API; when it fails, the server-list ping to the backend host on the game port; when
// that fails too, the default status. Never fails.
ServerStatus query_server_status(const StatusSources& sources);

// The command: runs `query` (the default status when it breaks down), refreshes `cache` from its
// outcome and answers the status as JSON.
std::string server_status(const std::function<ServerStatus()>& query, PlayerCountCache& cache,
                          const Clock& clock = system_clock());

}  // namespace qm::server_status
