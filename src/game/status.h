#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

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

// The status behind its own lock; copies of the handle go to every job and watcher.
class GameStatusHandle {
 public:
  explicit GameStatusHandle(GameStatus status) : status_(std::move(status)) {}
  GameStatus snapshot() const;
  void replace(GameStatus status);
  // Runs `change` on the record under the lock, so a check and a change are one step; `change`
  // must not take another lock, except that the preparation copies the update progress while
  // holding the status (status before update progress).
  template <class F>
  auto update(F&& change) {
    std::lock_guard lock(mutex_);
    return change(status_);
  }

 private:
  mutable std::mutex mutex_;
  GameStatus status_;
};

using SharedGameStatus = std::shared_ptr<GameStatusHandle>;

// "STOPPED", "Готово к запуску", no pid, no log path.
SharedGameStatus new_game_status();

// {"state":..,"pid":..,"message":..,"logPath":..}: all four keys, in this order.
std::string serialize_game_status(const GameStatus& status);

}  // namespace qm::game
