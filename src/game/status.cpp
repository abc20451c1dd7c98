/*
 * Turns game statuses into what the page reads: state names, the initial stopped record, and a
 * compact JSON object whose keys keep insertion order.
 */
#include "game/status.h"

#include <nlohmann/json.hpp>

#include "common/json_write.h"
#include "game/messages.h"

namespace qm::game {

std::string_view to_string(GameState state) {
  switch (state) {
    case GameState::kStarting:
      return "STARTING";
    case GameState::kRunning:
      return "RUNNING";
    case GameState::kStopped:
      return "STOPPED";
    case GameState::kFailed:
      return "FAILED";
  }
  // Any value outside the four enumerators reads as "FAILED".
  return "FAILED";
}

SharedGameStatus new_game_status() {
  return std::make_shared<GameStatusHandle>(GameStatus{
      GameState::kStopped, std::nullopt, std::string(messages::kReadyToLaunch), std::nullopt});
}

std::string serialize_game_status(const GameStatus& status) {
  nlohmann::ordered_json out;
  out["state"] = to_string(status.state);
  // An absent pid or log path is written as null, so all four keys are always present.
  out["pid"] = status.pid ? nlohmann::ordered_json(*status.pid) : nullptr;
  out["message"] = status.message;
  out["logPath"] = status.log_path ? nlohmann::ordered_json(*status.log_path) : nullptr;
  return dump_compact(out);
}

}  // namespace qm::game
