#pragma once

#include <memory>
#include <string>

#include "common/result.h"
#include "game/runtime.h"
#include "game/services.h"
#include "update/base/status.h"

namespace qm::game {

// The check for updates: refuses without a signed-in account or while anything runs, then
// brings every file up to date with a full check under the game lock, on the calling (pool)
// thread. Ends "STOPPED" or "FAILED"; answers the final update progress or the failure text.
Result<update::UpdateStatus> game_prepare(GameRuntime& runtime, const GameServices& services);

// The blocking body of game_prepare, once the status is "STARTING".
Result<update::UpdateStatus> prepare_game_files(GameRuntime& runtime, const GameServices& services);

// What game_start fixes when it accepts the click.
struct JobInput {
  bool update_only = false;
  std::string account;
  bool hide_after_launch = false;
};

// The play button: refuses like game_prepare (and on unreadable settings), sets "STARTING",
// records the launch click, hands run_game_job to the pool and answers the "STARTING" status.
Result<GameStatus> game_start(const std::shared_ptr<GameRuntime>& runtime,
                              const GameServices& services);

// Only updates (when automatic start is off and the update is not ready) or opens the game
// session and launches; always ends with services.on_job_end and the final status.
void run_game_job(GameRuntime& runtime, const GameServices& services, const JobInput& input);

}  // namespace qm::game
