#include "game/lock.h"

#include <climits>
#include <mutex>

#include "game/messages.h"
#include "platform/handle.h"
#include "platform/process.h"

namespace qm::game {
namespace {

// Two opens inside one process conflict like two processes do; the page's status poll and the
// presence thread must not turn each other (or this process's own job) into "another launcher".
std::mutex& lock_open_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::string game_lock_path(const std::filesystem::path& data_root) {
  return (data_root / kGameLockFile).string();
}

}  // namespace

platform::LockResult<GameLock> open_game_lock(const std::filesystem::path& data_root) {
  std::lock_guard guard(lock_open_mutex());
  return platform::FileLock::try_acquire(game_lock_path(data_root));
}

platform::LockResult<void> probe_game_lock(const std::filesystem::path& data_root) {
  std::lock_guard guard(lock_open_mutex());
  return platform::probe_lock(game_lock_path(data_root));
}

std::optional<std::uint32_t> parse_lock_owner_pid(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

bool run_game_lock_owner(std::span<const std::string> argv) {
  const std::string* found = nullptr;
  for (const std::string& argument : argv) {
    if (argument.starts_with(kLockOwnerSwitch)) {
      found = &argument;
      break;
    }
  }
  if (!found) return false;

  std::optional<std::uint32_t> pid =
      parse_lock_owner_pid(std::string_view(*found).substr(kLockOwnerSwitch.size()));
  // A valid u32 above INT_MAX is no process id; it must never become a negative pid_t.
  if (!pid || *pid == 0 || *pid > INT_MAX) return true;

  // The launch hands the holder the game's process handle, so a game that ended (and whose id was
  // reused) before the holder ran can never make it wait for an unrelated process.
  platform::Handle inherited = platform::inherited_handle(0);
  const std::optional<long> named = platform::process_id_of(inherited);
  if (named == -1) return true;  // the game has already ended and been reaped
  platform::ProcessHandle game;
  if (named == static_cast<long>(*pid)) {
    game = platform::ProcessHandle(std::move(inherited));
  } else {
    // Not a handle of this game: whatever sits there was not handed over by a launch.
    (void)inherited.release();
    auto opened = platform::open_process(static_cast<int>(*pid));
    if (!opened) return true;
    game = std::move(*opened);
  }
  (void)platform::wait_for_exit(game);
  return true;
}

Result<platform::SpawnedProcess> spawn_game_lock_owner(const GameLock& lock, int game_pid,
                                                       const platform::ProcessHandle& game,
                                                       const std::string& program) {
  std::error_code error;
  // argv[0] names the real file; the program path itself may be /proc/self/exe, which still
  // works when the installed file has been replaced since the start.
  const std::filesystem::path real = std::filesystem::canonical(program, error);
  if (error) return fail(messages::kLauncherNotFound);
  if (!lock.handle().is_open() || !game.is_open()) return fail(messages::kLockDuplicateFailed);

  platform::SpawnRequest request;
  request.program = program;
  request.argv = {real.string(), std::string(kLockOwnerSwitch) + std::to_string(game_pid)};
  request.working_dir = "/";  // pins no folder of the player's
  request.in = platform::Stdio::from(lock.handle());
  request.out = platform::Stdio::null();
  request.err = platform::Stdio::null();
  request.extra_handles = {game.handle()};
  request.new_session = true;
  auto holder = platform::spawn(request);
  if (!holder) return fail(messages::kLockHolderFailed);
  return std::move(*holder);
}

}  // namespace qm::game
