#pragma once

#include <string>

#include "common/result.h"
#include "game/launch_plan.h"
#include "game/manifest.h"
#include "game/runtime.h"
#include "game/services.h"
#include "game_session/session.h"

namespace qm::game {

// Starts Minecraft for `join_name` under the game lock, from files this launch's own update run
// verified: takes the lock, updates, checks the manifest and Java 21, writes the argument file
// and the game log, starts the game and its lock holder and the watchers, and stores the
// "RUNNING" status it returns. On failure no game is left running and the lock is free again;
// the caller stores "FAILED".
Result<GameStatus> launch_game(GameRuntime& runtime, const GameServices& services,
                               const std::string& join_name, game_session::GameSession session);

// Whether the manifest is the release this launcher starts (version, loader and main class).
bool is_accepted_manifest(const Manifest& manifest);

}  // namespace qm::game
