/*
 * Checks the reader of the game's standard output, the status it updates and the text of exit
 * statuses. read_game_stdout receives the read end of the game's output and the write end of its
 * input. It sends every line to the shared GameLog, except a line carrying the login tag followed
 * by a space, which goes to the callback. When the callback fails, the message may land in the
 * shared status. The reader returns only at end of output, so every test closes the writing end
 * before or while the reader runs.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "game/watchers.h"
#include "tests/support/temp_dir.h"

namespace qm::game {
namespace {

struct Pipe {
  platform::File read;
  platform::File write;
  Pipe() {
    int fds[2];
    // O_CLOEXEC keeps these descriptors out of any child process, so the ends close exactly when
    // the test drops them.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    read = platform::File(platform::Handle(fds[0]));
    write = platform::File(platform::Handle(fds[1]));
  }
};

std::shared_ptr<GameLog> open_log(const test::TempDir& dir) {
  return std::make_shared<GameLog>(std::move(*platform::File::open_write(dir.file("game.log"))), 1);
}

GameStatus running(std::uint32_t pid) {
  return {GameState::kRunning, pid, "Minecraft запущен", "/logs/game.log"};
}

TEST(GameOutput, LogsEveryLineButLoginRequestsWhichGoToTheChannel) {
  test::TempDir dir;
  auto log = open_log(dir);
  Pipe out, in;
  // This line is far longer than the 16384-byte cut, yet it must still reach the log whole.
  const std::string long_line = std::string(40000 - 1, 'L') + "\n";
  const std::string tag = "QUELMARIN_AUTH_V1 ";
  // The tag straddles the cut after 16384 bytes, so it is not recognised.
  const std::string straddling = std::string(16384 - 5, 'S') + tag + "{}\n";
  // The tag is recognised mid-line after "[log] ". Without its trailing space the line is logged
  // instead, and the last line has no newline but is still logged.
  const std::string stream = "first\n" + std::string("bad \xff\xfe\n") + long_line + "[log] " +
                             tag + "{\"a\":1}\n" + "QUELMARIN_AUTH_V1{}\n" + straddling +
                             "last without feed";
  // The stream is larger than a pipe buffer, so it has to be written from another thread.
  // Resetting the write end closes it, which lets the reader see end of file.
  std::thread writer([&] {
    (void)out.write.write_all(stream);
    out.write = platform::File();
  });
  std::vector<std::string> requests;
  auto status = std::make_shared<GameStatusHandle>(running(7));
  read_game_stdout(
      std::move(out.read), std::move(in.write),
      [&](std::string_view line, platform::File&) -> Result<void> {
        requests.emplace_back(line);
        return {};
      },
      status, 7, log);
  writer.join();
  // The reader told the log it has everything: the exit watcher's wait is over.
  EXPECT_TRUE(log->wait_until_complete(std::chrono::milliseconds(0)));

  // The request reaches the callback with its prefix and newline, and it is the only line left out
  // of the log.
  EXPECT_EQ(requests, (std::vector<std::string>{"[log] " + tag + "{\"a\":1}\n"}));
  const std::string expected_log = "first\n" + std::string("bad \xff\xfe\n") + long_line +
                                   "QUELMARIN_AUTH_V1{}\n" + straddling + "last without feed";
  // Drops the test's reference to the log before the file is read back.
  log.reset();
  EXPECT_EQ(test::read_test_file(dir.file("game.log")), expected_log);
  // The game's input was closed once its output ended.
  char byte;
  // A read of 0 bytes means end of file, so the input write end handed to the reader was closed.
  EXPECT_EQ(::read(in.read.handle().native(), &byte, 1), 0);
}

TEST(GameOutput, AFailedLoginShowsItsTextOnlyWhileThisGameRuns) {
  struct Case {
    GameStatus meanwhile;  // what the status became while the request was handled
    std::string message;
  };
  const Case cases[] = {
      {running(7), "Сервис игрового входа недоступен"},
      {{GameState::kStopped, std::nullopt, "Minecraft остановлен", "/l"}, "Minecraft остановлен"},
      {{GameState::kStarting, std::nullopt, "Подготовка Minecraft", std::nullopt},
       "Подготовка Minecraft"},
      {running(8), "Minecraft запущен"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    Pipe out, in;
    auto status = std::make_shared<GameStatusHandle>(running(7));
    (void)out.write.write_all("QUELMARIN_AUTH_V1 {}\n");
    out.write = platform::File();
    read_game_stdout(
        std::move(out.read), std::move(in.write),
        [&](std::string_view, platform::File&) -> Result<void> {
          status->replace(c.meanwhile);
          return fail("Сервис игрового входа недоступен");
        },
        status, 7, open_log(dir));
    // The failure text replaces the message only while the status is still running with pid 7. For
    // any other status, the one set during the request stays as it is, and the state itself is
    // never changed.
    EXPECT_EQ(status->get().message, c.message);
    EXPECT_EQ(status->get().state, c.meanwhile.state);
  }
}

TEST(GameExit, NamesHowTheGameEnded) {
  using platform::ExitStatus;
  EXPECT_EQ(exit_status_text({ExitStatus::Kind::kExited, 1}), "exit code: 1");
  EXPECT_EQ(exit_status_text({ExitStatus::Kind::kSignaled, 6}), "signal: 6 (SIGABRT)");
  EXPECT_EQ(exit_status_value({ExitStatus::Kind::kExited, 1}), 1);
  // A death by signal is given as the negated signal number, so 11 becomes -11.
  EXPECT_EQ(exit_status_value({ExitStatus::Kind::kSignaled, 11}), -11);
}

}  // namespace
}  // namespace qm::game
