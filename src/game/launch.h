#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"
#include "game/manifest.h"
#include "game/runtime.h"
#include "game/services.h"
#include "game_session/session.h"
#include "update/cache/asset_cache.h"

namespace qm::game {

// Places under the data root.
inline constexpr char kLaunchManifest[] = "launch.json";
inline constexpr char kJavaRuntime[] = "runtime/java-21/bin/java";
inline constexpr char kGameDirectory[] = "instances/alpha";
inline constexpr char kNativesDirectory[] = "natives/neoforge-21.1.251";
inline constexpr char kLogsDirectory[] = "logs";

// Starts Minecraft for `join_name` under the game lock, from files this launch's own update run
// verified: takes the lock, updates, checks the manifest and Java 21, writes the argument file
// and the game log, starts the game and its lock holder and the watchers, and stores the
// "RUNNING" status it returns. On failure no game is left running and the lock is free again;
// the caller stores "FAILED".
Result<GameStatus> launch_game(GameRuntime& runtime, const GameServices& services,
                               const std::string& join_name, game_session::GameSession session);

// The library's absolute path text, when this run verified it (its digest included).
Result<std::string> verify_classpath_entry(update::AssetCache& cache,
                                           const std::filesystem::path& data_root,
                                           const Artifact& library);

// Whether the manifest is the release this launcher starts (version, loader and main class).
bool is_accepted_manifest(const Manifest& manifest);

// The launcher's environment without the variables that would let anyone inject JVM options or
// a class path into the game; when it selects no UTF-8 locale, with LC_ALL=C.UTF-8 in its place.
std::vector<std::string> game_environment(const platform::Environment& env);

}  // namespace qm::game
