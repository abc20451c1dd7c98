#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "common/result.h"
#include "game/status.h"
#include "server_status/ping_protocol.h"
#include "update/base/status.h"

namespace qm::presence_ipc {

// What the player is doing, as the activity tells it.
enum class Position : std::uint8_t {
  kInLauncher = 0,
  kUpdating = 1,
  kStarting = 2,
  kGameRunning = 3,
  kOnServer = 4,
};

using server_status::PlayerCounts;

// The position for a snapshot of the game and update status; `on_server` is asked only for a
// running game with a process id.
Position decide_position(const game::GameStatus& game, const update::UpdateStatus& update,
                         const std::function<bool(std::uint32_t pid)>& on_server);

// Whether the game `pid` is on the community's server: its heartbeat file
// "instances/alpha/.quelmarin-discord-{pid}" in the data root was modified less than 35 whole
// seconds before `now_unix_ms`. A missing file or data root, an unreadable time or a time in the
// future all mean no.
bool game_on_server(const Result<std::filesystem::path>& data_root, std::uint32_t pid,
                    std::int64_t now_unix_ms);

// The activity object: the download button (`button_url`), the position's text, the player-count
// line (or the default line without counts) and the position's start in Unix seconds. Keys sorted.
nlohmann::json build_activity(Position position, std::int64_t start_seconds,
                              const std::optional<PlayerCounts>& counts,
                              const std::string& button_url);

// What the last successful SET_ACTIVITY carried.
struct LastSent {
  Position position = Position::kInLauncher;
  std::int64_t start_seconds = 0;
  std::optional<PlayerCounts> counts;
  std::chrono::steady_clock::time_point at;
};

// Whether a pass sends: nothing sent yet on this connection; another position or start; counts
// appearing, disappearing or changing; or else once more than 59 whole seconds have passed.
bool should_send(const std::optional<LastSent>& last, Position position, std::int64_t start_seconds,
                 const std::optional<PlayerCounts>& counts,
                 std::chrono::steady_clock::time_point now);

}  // namespace qm::presence_ipc
