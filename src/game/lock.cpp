#include "game/lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <mutex>

#include "game/messages.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "platform/spawn.h"

namespace qm::game {
namespace {

// Two opens inside one process conflict like two processes do; the page's status poll and the
// presence thread must not turn each other (or this process's own job) into "another launcher".
std::mutex& lock_open_mutex() {
  static std::mutex mutex;
  return mutex;
}

// The launch hands the game's pidfd to the holder as descriptor 3, so a game that ended (and whose
// id was reused) before the holder ran can never make it wait for an unrelated process. -2: the
// game has already ended; -1: descriptor 3 is not the game's pidfd.
int inherited_pidfd(std::uint32_t pid) {
  std::ifstream info("/proc/self/fdinfo/3");
  std::string line;
  while (std::getline(info, line)) {
    if (line.rfind("Pid:", 0) != 0) continue;
    std::string value = line.substr(4);
    value.erase(0, value.find_first_not_of(" \t"));
    if (value == std::to_string(pid)) return 3;
    if (value == "-1") return -2;
    return -1;
  }
  return -1;
}

}  // namespace

std::expected<platform::FileLock, platform::LockFailure> open_game_lock(
    const std::filesystem::path& data_root) {
  std::lock_guard guard(lock_open_mutex());
  return platform::FileLock::try_acquire((data_root / kGameLockFile).string());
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

  int inherited = inherited_pidfd(*pid);
  if (inherited == -2) return true;
  File process;
  if (inherited == 3) {
    process = File(3);
  } else if (Result<File> opened = platform::open_process(static_cast<int>(*pid))) {
    process = std::move(*opened);
  } else {
    return true;
  }
  (void)platform::wait_for_exit(process.fd());
  return true;
}

Result<File> spawn_game_lock_owner(const platform::FileLock& lock, int game_pid,
                                   int game_process_fd) {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail(messages::kLauncherNotFound);
  // The holder never reads its standard input: it is the lock file.
  File duplicate(::fcntl(lock.fd(), F_DUPFD_CLOEXEC, 3));
  if (!duplicate.is_open()) return fail(messages::kLockDuplicateFailed);

  platform::SpawnRequest request;
  // /proc/self/exe keeps working when the installed file was replaced meanwhile.
  request.program = "/proc/self/exe";
  request.argv = {self.string(), std::string(kLockOwnerSwitch) + std::to_string(game_pid)};
  request.env = platform::process_environment().entries();
  request.working_dir = "/";
  request.in = platform::Stdio::from_fd(duplicate.fd());
  request.out = platform::Stdio::null();
  request.err = platform::Stdio::null();
  request.extra_fds = {game_process_fd};
  request.new_session = true;
  Result<platform::SpawnedProcess> holder = platform::spawn(request);
  if (!holder) return fail(messages::kLockHolderFailed);
  return std::move(holder->process_fd);
}

}  // namespace qm::game
