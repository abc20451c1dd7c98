#include "game/lock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <fstream>
#include <mutex>

#include "game/messages.h"

namespace qm::game {
namespace {

// Two opens inside one process conflict like two processes do; the page's status poll and the
// presence thread must not turn each other (or this process's own job) into "another launcher".
std::mutex& lock_open_mutex() {
  static std::mutex mutex;
  return mutex;
}

int pidfd_open(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// The launch hands the game's pidfd to the holder as descriptor 3, so a game that ended (and whose
// id was reused) before the holder ran can never make it wait for an unrelated process.
int inherited_pidfd(std::uint32_t pid) {
  std::ifstream info("/proc/self/fdinfo/3");
  std::string line;
  while (std::getline(info, line)) {
    if (line.rfind("Pid:", 0) != 0) continue;
    std::string value = line.substr(4);
    value.erase(0, value.find_first_not_of(" \t"));
    if (value == std::to_string(pid)) return 3;
    if (value == "-1") return -2;  // the game has already ended and been reaped
    return -1;
  }
  return -1;
}

}  // namespace

GameLock& GameLock::operator=(GameLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

GameLock::~GameLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<GameLock, std::error_code> open_game_lock(const std::filesystem::path& data_root) {
  std::lock_guard guard(lock_open_mutex());
  std::filesystem::path path = data_root / kGameLockFile;
  // 0600: flock needs only a readable descriptor, so another user must not be able to open it.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    ::close(fd);
    return std::unexpected(std::error_code(error, std::generic_category()));
  }
  return GameLock(fd);
}

bool is_would_block(const std::error_code& error) {
  return error == std::errc::resource_unavailable_try_again ||
         error == std::errc::operation_would_block;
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

  int pidfd = inherited_pidfd(*pid);
  if (pidfd == -2) return true;
  if (pidfd < 0) pidfd = pidfd_open(static_cast<pid_t>(*pid));
  if (pidfd < 0) return true;

  pollfd waiter{pidfd, POLLIN, 0};
  while (::poll(&waiter, 1, -1) < 0 && errno == EINTR) {
  }
  ::close(pidfd);
  return true;
}

Result<platform::SpawnedProcess> spawn_game_lock_owner(const GameLock& lock, int game_pid,
                                                       int game_pidfd, const std::string& program) {
  std::error_code error;
  // argv[0] names the real file; the program path itself may be /proc/self/exe, which still
  // works when the installed file has been replaced since the start.
  const std::filesystem::path real = std::filesystem::canonical(program, error);
  if (error) return fail(messages::kLauncherNotFound);
  if (lock.fd() < 0 || game_pidfd < 0) return fail(messages::kLockDuplicateFailed);

  platform::SpawnRequest request;
  request.program = program;
  request.argv = {real.string(), std::string(kLockOwnerSwitch) + std::to_string(game_pid)};
  request.working_dir = "/";  // pins no folder of the player's
  request.in = platform::Stdio::from_fd(lock.fd());
  request.out = platform::Stdio::null();
  request.err = platform::Stdio::null();
  request.extra_fds = {game_pidfd};
  request.new_session = true;
  auto holder = platform::spawn(request);
  if (!holder) return fail(messages::kLockHolderFailed);
  return std::move(*holder);
}

}  // namespace qm::game
