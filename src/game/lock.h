#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/file_lock.h"
#include "platform/process.h"
#include "platform/spawn.h"

namespace qm::game {

inline constexpr char kGameLockFile[] = "game.lock";

// An open, flock-ed "game.lock". Holding it is holding the game lock; it ends with the last
// descriptor of its open file description (the lock holder keeps a duplicate as its stdin).
using GameLock = platform::FileLock;

// Opens "game.lock" in `data_root` (making an empty one for its owner only when missing, never
// truncating) and takes the lock without waiting; the failure is `busy` when another holder has
// it. Opens within this process are serialised, so a status probe never makes this process's own
// job fail, nor two probes each other.
platform::LockResult<GameLock> open_game_lock(const std::filesystem::path& data_root);

// Whether the game lock is free right now. The lock is taken and let go again inside the same
// serialisation as `open_game_lock`, so a job opening the lock at that moment never sees it busy.
platform::LockResult<void> probe_game_lock(const std::filesystem::path& data_root);

// The lock-holder mode. True when `argv` holds "--quelmarin-game-lock-owner=": the process then
// ends with exit code 0 after the named process ended (at once when the id is malformed, zero or
// cannot be opened).
bool run_game_lock_owner(std::span<const std::string> argv);

inline constexpr std::string_view kLockOwnerSwitch = "--quelmarin-game-lock-owner=";

// The launcher's own program: the lock holder is a copy of it.
inline constexpr char kOwnProgram[] = "/proc/self/exe";

// Starts the lock holder for a game that just started: `program` (normally this launcher) with
// the lock-holder switch, a duplicate of the lock as its standard input, the game's process handle
// as its first extra handle and its own session, so it keeps the lock after the launcher is gone.
// The caller reaps it. Fails with "Не найден Launcher", "Не удалось сохранить instance lock" or "Не
// удалось сохранить блокировку игры".
Result<platform::SpawnedProcess> spawn_game_lock_owner(const GameLock& lock, int game_pid,
                                                       const platform::ProcessHandle& game,
                                                       const std::string& program);

// The id of the switch's value: an optional "+" and decimal digits, at most 4294967295.
std::optional<std::uint32_t> parse_lock_owner_pid(std::string_view text);

}  // namespace qm::game
