#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/result.h"
#include "game/lock.h"
#include "game/status.h"
#include "platform/file.h"
#include "platform/file_operations.h"
#include "platform/process.h"
#include "platform/spawn.h"
#include "telemetry/launch_attempt.h"

namespace qm::game {

// The game log, shared by the two output threads; closed when the last of them lets go.
class GameLog {
 public:
  explicit GameLog(platform::File file) : file_(std::move(file)) {}

  // Writes one whole chunk; a write error is ignored (the game must go on).
  void write(std::string_view bytes);

 private:
  std::mutex mutex_;  // guards `file_`, so the two streams' chunks never interleave
  platform::File file_;
};

// Copies the game's error output into the log, as read, until the stream ends.
void copy_game_stderr(platform::File game_stderr, const std::shared_ptr<GameLog>& log);

// Answers one login request line; given the write end of the game's standard input.
using LoginHandler = std::function<Result<void>(std::string_view line, platform::File& game_stdin)>;

// Reads the game's output line by line (at most 16384 bytes a line): login request lines go to
// `handle_login`, every other line to the log as raw bytes. A failed request shows its text as
// the status message, but only while this game (`game_pid`) is the one running. Closes the
// output, then the game's input, when the output ends.
void read_game_stdout(platform::File game_stdout, platform::File game_stdin,
                      const LoginHandler& handle_login, const SharedGameStatus& status,
                      std::uint32_t game_pid, const std::shared_ptr<GameLog>& log);

// What the exit watcher owns.
struct ExitWatch {
  platform::ProcessHandle game_process;  // the game, our child
  platform::SpawnedProcess lock_holder;
  std::optional<telemetry::LaunchAttempt> attempt;
  telemetry::TelemetryContext telemetry;
  SharedGameStatus status;
  std::optional<GameLock> lock;  // the launcher's handle, given up once the game has ended
  std::filesystem::path argument_file;
  platform::FileOperations* files = &platform::system_file_operations();
};

// "exit code: N" for an exit, "signal: N (SIGNAME)" for a death by signal.
std::string exit_status_text(const platform::ExitStatus& status);

// The exit's telemetry value: the exit code, or minus the signal number (never a real exit code).
std::int32_t exit_status_value(const platform::ExitStatus& status);

// Waits for the game and its lock holder to end, reaps both, records the exit, sets the final
// status, deletes the argument file and gives up the launcher's handle on the lock.
void watch_game_exit(ExitWatch watch);

}  // namespace qm::game
