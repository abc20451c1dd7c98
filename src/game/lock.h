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

namespace qm::game {

inline constexpr char kGameLockFile[] = "game.lock";

// Opens "game.lock" in `data_root` (making an empty one when missing, never truncating) and takes
// the lock without waiting; holding the returned lock is holding the game lock. `busy` in the
// failure means another holder has it. Opens within this process are serialised, so a status
// probe never makes this process's own job fail, nor two probes each other.
std::expected<platform::FileLock, platform::LockFailure> open_game_lock(
    const std::filesystem::path& data_root);

inline constexpr std::string_view kLockOwnerSwitch = "--quelmarin-game-lock-owner=";

// The lock-holder mode. True when `argv` holds "--quelmarin-game-lock-owner=": the process then
// ends with exit code 0 after the named process ended (at once when the id is malformed, zero or
// cannot be opened).
bool run_game_lock_owner(std::span<const std::string> argv);

// The id of the switch's value: an optional "+" and decimal digits, at most 4294967295.
std::optional<std::uint32_t> parse_lock_owner_pid(std::string_view text);

// Starts the lock holder for a started game: this executable with the switch and the game's pid,
// the lock as its standard input, the null device as its output, the game's pidfd as descriptor
// 3, in a session of its own so it outlives the launcher. Returns the holder's pidfd, which the
// game's exit watcher reaps it by.
Result<File> spawn_game_lock_owner(const platform::FileLock& lock, int game_pid,
                                   int game_process_fd);

}  // namespace qm::game
