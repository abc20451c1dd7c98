#include "game/watchers.h"

#include <chrono>
#include <cstring>
#include <vector>

#include "common/utf8.h"
#include "game/messages.h"
#include "game_session/login_channel.h"

namespace qm::game {
namespace {

constexpr std::size_t kErrorChunk = 4096;
constexpr std::size_t kReadBuffer = 8192;
constexpr std::size_t kMaxLine = 16384;

// Gathers lines of at most kMaxLine bytes through a fixed read buffer, so an endless line can
// never make the launcher's memory grow.
class LineReader {
 public:
  explicit LineReader(platform::File& source) : source_(source), buffer_(kReadBuffer) {}

  // The next line (its line feed included); empty at the end of the stream or on a read error.
  const std::string& next() {
    line_.clear();
    while (line_.size() < kMaxLine) {
      if (begin_ == end_ && !fill()) break;
      const std::size_t room = kMaxLine - line_.size();
      const std::size_t available = std::min(end_ - begin_, room);
      const char* start = buffer_.data() + begin_;
      const void* feed = std::memchr(start, '\n', available);
      const std::size_t take =
          feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - start) + 1 : available;
      line_.append(start, take);
      begin_ += take;
      if (feed) break;
    }
    return line_;
  }

 private:
  bool fill() {
    if (ended_) return false;
    auto read = source_.read_some(buffer_);
    if (!read || *read == 0) {
      ended_ = true;
      return false;
    }
    begin_ = 0;
    end_ = *read;
    return true;
  }

  platform::File& source_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  std::string line_;
};

GameStatus final_status(GameStatus status, const OsResult<platform::ExitStatus>& exit) {
  status.pid.reset();
  if (!exit) {
    status.state = GameState::kFailed;
    status.message = messages::kCannotWatchMinecraft;
  } else if (exit->kind == platform::ExitStatus::Kind::kExited && exit->code == 0) {
    status.state = GameState::kStopped;
    status.message = messages::kMinecraftStopped;
  } else {
    status.state = GameState::kFailed;
    status.message = messages::game_failed(exit_status_text(*exit));
  }
  return status;
}

}  // namespace

void GameLog::write(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  (void)file_.write_all(bytes);
}

void GameLog::writer_done() {
  {
    std::lock_guard lock(mutex_);
    --open_writers_;
  }
  done_.notify_all();
}

bool GameLog::wait_until_complete(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return done_.wait_for(lock, limit, [this] { return open_writers_ <= 0; });
}

void copy_game_stderr(platform::File game_stderr, const std::shared_ptr<GameLog>& log) {
  char chunk[kErrorChunk];
  for (;;) {
    auto read = game_stderr.read_some(chunk);
    if (!read || *read == 0) break;
    log->write({chunk, *read});
  }
  log->writer_done();
}

void read_game_stdout(platform::File game_stdout, platform::File game_stdin,
                      const LoginHandler& handle_login, const SharedGameStatus& status,
                      std::uint32_t game_pid, const std::shared_ptr<GameLog>& log) {
  LineReader reader(game_stdout);
  for (;;) {
    const std::string& line = reader.next();
    if (line.empty()) break;
    // The tag is ASCII, which the lossy decoding never changes: only tagged lines are decoded.
    if (line.find(game_session::kLoginTag) == std::string::npos) {
      log->write(line);
      continue;
    }
    Result<void> answered = handle_login(decode_utf8_lossy(line), game_stdin);
    if (answered) continue;
    // A request can take many seconds; by then the game may have ended or another launch begun,
    // whose status must not be overwritten.
    status->update([&](GameStatus& current) {
      if (current.state == GameState::kRunning && current.pid == game_pid) {
        current.message = answered.error();
      }
    });
  }
  game_stdout = platform::File();
  game_stdin = platform::File();  // the game sees its input end once its output has ended
  log->writer_done();
}

std::string exit_status_text(const platform::ExitStatus& status) {
  if (status.kind == platform::ExitStatus::Kind::kSignaled) {
    return "signal: " + std::to_string(status.code) + " (" + platform::signal_name(status.code) +
           ")";
  }
  return "exit code: " + std::to_string(status.code);
}

std::int32_t exit_status_value(const platform::ExitStatus& status) {
  return status.kind == platform::ExitStatus::Kind::kSignaled ? -status.code : status.code;
}

void watch_game_exit(ExitWatch watch) {
  OsResult<platform::ExitStatus> exit = platform::reap_process(watch.game_process);
  // The holder sees the game end at the same moment; reaping it before the status turns
  // STOPPED means a free lock is what the player sees next.
  bool holder_reaped = false;
  if (watch.lock_holder.process.is_open()) {
    auto ended = platform::wait_for_exit(watch.lock_holder.process, watch.holder_grace);
    if (ended && *ended)
      holder_reaped = platform::reap_process(watch.lock_holder.process).has_value();
  }
  if (watch.attempt) {
    telemetry::record_process_exit(watch.telemetry, *watch.attempt, exit.has_value(),
                                   exit ? exit_status_value(*exit) : 0);
  }
  // The game's last lines (a crash trace among them) may still be in its pipes when it is reaped:
  // a player who opens the log once the game is reported ended must find them there.
  if (watch.log) {
    (void)watch.log->wait_until_complete(watch.output_grace);
    watch.log.reset();
  }
  // Our own handle goes before the final status too: a start accepted right after must not
  // find the lock still held by the game that ended.
  watch.lock.reset();
  watch.status->update([&](GameStatus& current) {
    current = final_status(std::move(current), exit);
    // One left behind is written over by the next launch.
    (void)watch.files->remove_file(watch.argument_file);
  });
  watch.game_process = platform::ProcessHandle();
  if (!holder_reaped && watch.lock_holder.process.is_open()) {
    (void)platform::reap_process(watch.lock_holder.process);
  }
}

}  // namespace qm::game
