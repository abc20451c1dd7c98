#pragma once

#include <chrono>
#include <condition_variable>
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

// The game log, shared by the output threads and the exit watcher; closed when the last of them
// lets go. It knows how many of its writers are still copying, so the watcher can wait until
// everything the game wrote is in the file.
class GameLog {
 public:
  GameLog(platform::File file, int writers) : file_(std::move(file)), open_writers_(writers) {}

  // Writes one whole chunk; a write error is ignored (the game must go on).
  void write(std::string_view bytes);

  // Called by each writer once its stream has ended.
  void writer_done();

  // Whether every writer was done within `limit`.
  bool wait_until_complete(std::chrono::milliseconds limit);

 private:
  std::mutex mutex_;  // guards `file_` (the two streams' chunks never interleave) and the count
  std::condition_variable done_;
  platform::File file_;
  int open_writers_;
};

// Copies the game's error output into the log, as read, until the stream ends; then tells the log
// it is done.
void copy_game_stderr(platform::File game_stderr, const std::shared_ptr<GameLog>& log);

// Answers one login request line; given the write end of the game's standard input.
using LoginHandler = std::function<Result<void>(std::string_view line, platform::File& game_stdin)>;

// Reads the game's output line by line (at most 16384 bytes a line): login request lines go to
// `handle_login`, every other line to the log as raw bytes. A failed request shows its text as
// the status message, but only while this game (`game_pid`) is the one running. Closes the
// output, then the game's input, when the output ends, and tells the log it is done.
void read_game_stdout(platform::File game_stdout, platform::File game_stdin,
                      const LoginHandler& handle_login, const SharedGameStatus& status,
                      std::uint32_t game_pid, const std::shared_ptr<GameLog>& log);

// What the exit watcher owns.
struct ExitWatch {
  platform::ProcessHandle game_process;       // the game, our child
  platform::SpawnedProcess lock_holder;       // reaped before the final status if it ends...
  std::chrono::milliseconds holder_grace{0};  // ...at most this long after the game ended
  std::optional<telemetry::LaunchAttempt> attempt;
  telemetry::TelemetryContext telemetry;
  SharedGameStatus status;
  std::optional<GameLock> lock;  // the launcher's handle, given up once the game has ended
  std::filesystem::path argument_file;
  platform::FileOperations* files = &platform::system_file_operations();
  std::shared_ptr<GameLog> log;  // the final status waits until both streams are in it...
  std::chrono::milliseconds output_grace{0};  // ...for at most this long after the game ended
};

// "exit code: N" for an exit, "signal: N (SIGNAME)" for a death by signal.
std::string exit_status_text(const platform::ExitStatus& status);

// The exit's telemetry value: the exit code, or minus the signal number (never a real exit code).
std::int32_t exit_status_value(const platform::ExitStatus& status);

// Waits for the game and its lock holder to end (the holder for at most `holder_grace`; one that
// takes longer is reaped after the final status), reaps both, records the exit, waits until the
// game's output is all in the log (a child of the game can keep the streams open: then for at most
// `output_grace`, and the copying goes on behind), gives up the launcher's handle on the lock,
// sets the final status and deletes the argument file.
void watch_game_exit(ExitWatch watch);

}  // namespace qm::game
