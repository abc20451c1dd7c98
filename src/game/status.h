#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/guarded.h"

namespace qm::game {

enum class GameState : std::uint8_t { kStarting, kRunning, kStopped, kFailed };

std::string_view to_string(GameState state);

struct GameStatus {
  GameState state = GameState::kStopped;
  std::optional<std::uint32_t> pid;
  std::string message;
  std::optional<std::string> log_path;

  bool operator==(const GameStatus&) const = default;
};

// The status behind its own lock; copies of the handle go to every job and watcher. A change may
// copy the update progress while holding the status (status before update progress), never the
// other way round.
using GameStatusHandle = Guarded<GameStatus>;

using SharedGameStatus = std::shared_ptr<GameStatusHandle>;

// "STOPPED", "Готово к запуску", no pid, no log path.
SharedGameStatus new_game_status();

// {"state":..,"pid":..,"message":..,"logPath":..}: all four keys, in this order.
std::string serialize_game_status(const GameStatus& status);

}  // namespace qm::game
