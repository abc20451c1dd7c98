#include <gmock/gmock.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/uuid.h"
#include "game/messages.h"
#include "game_session/session.h"
#include "tests/integration/game/launch_fixture.h"

namespace qm::game {
namespace {

using testing::HasSubstr;
using testing::UnorderedElementsAre;

const std::string kLogin =
    R"({"serverId":"quelmarin-alpha","bootId":"0b7f5b56-8c1e-4b0a-9d0e-2f6f0f6e1a11",)"
    R"("connectionId":"{3F2504E0-4F89-11D3-9A0C-0305E82C3301}",)"
    R"("nonce":"q8V3Z0k1yW2xR7pL5nT9mB4cD6fH8jK0sA1eG3iU5oY"})";

TEST_F(LaunchTest, StartsTheVerifiedGameAndAnswersItsLogin) {
  script("out [main/INFO]: hello\nerr warning on stderr\nraw bad \\xff byte\\n\nauth " + kLogin +
         "\nread\nwait done\nexit 0\n");
  const GameStatus running = start_and_wait();

  // The job ended with the game running, and told the page so.
  ASSERT_EQ(running.state, GameState::kRunning) << running.message;
  EXPECT_EQ(running.message, "Minecraft запущен");
  ASSERT_TRUE(running.pid && running.log_path);
  ASSERT_TRUE(wait_until([&] { return has_game_output("pid"); }));
  EXPECT_EQ(std::to_string(*running.pid), game_output("pid"));
  EXPECT_FALSE(job_ends_.front().second);  // hideAfterLaunch is off

  // Exactly the expected Java arguments, through the argument file.
  const std::string java_root = root_.string();
  const auto arguments = nlohmann::json::parse(game_output("args.json"));
  const std::vector<std::string> expected = {
      "-Xms1G",
      "-Xmx6G",
      "-Dquelmarin.launchAttempt=" + runtime_->launch_attempt.get()->attempt_id,
      "-Dquelmarin.game.tlsHost=127.0.0.1",
      "-Dquelmarin.game.tlsPort=25565",
      "-cp",
      java_root + "/libraries/a.jar:" + java_root + "/libraries/b.jar",
      "-DlibraryDirectory=" + java_root + "/libraries",
      "-Dlog4j.configurationFile=x.xml",
      "cpw.mods.bootstraplauncher.BootstrapLauncher",
      "--username",
      test::game_backend::kJoinName,
      "--uuid",
      test::game_backend::kJoinUuid,
      "--gameDir",
      java_root + "/instances/alpha",
      "--width",
      "1280",
      "--height",
      "720"};
  EXPECT_EQ(arguments.get<std::vector<std::string>>(), expected);

  // Its world: the game folder, no JVM-option variables, nothing inherited but its three pipes.
  EXPECT_EQ(game_output("cwd"), java_root + "/instances/alpha");
  EXPECT_THAT(game_output("env"), Not(HasSubstr("JAVA_TOOL_OPTIONS")));
  EXPECT_THAT(game_output("env"), Not(HasSubstr("CLASSPATH")));
  EXPECT_THAT(game_output("env"), HasSubstr("LANG\n"));
  const std::string fds = game_output("fds");
  EXPECT_EQ(std::count(fds.begin(), fds.end(), '\n'), 3) << fds;
  EXPECT_THAT(fds, Not(HasSubstr("game.lock")));

  // The switched-off mod was moved aside before the start.
  EXPECT_FALSE(fs::exists(root_ / "instances/alpha/mods/iris-neoforge-1.8.jar"));
  EXPECT_TRUE(fs::exists(root_ / "instances/alpha/mods/core.jar"));

  // The login request was answered with a ticket on the game's standard input.
  ASSERT_TRUE(wait_until([&] { return has_game_output("stdin"); }));
  const auto answer = game_output("stdin");
  const auto ticket_reply = nlohmann::json::parse(answer);
  const std::string session_id = ticket_reply["gameSessionId"];
  EXPECT_EQ(answer,
            R"({"connectionId":"{3F2504E0-4F89-11D3-9A0C-0305E82C3301}","gameSessionId":")" +
                session_id + R"(","secret":")" + test::game_backend::kTicketSecret + "\"}\n");
  EXPECT_TRUE(parse_uuid(session_id));
  const auto tickets = requests_to(test::game_backend::kTicketPath);
  ASSERT_EQ(tickets.size(), 1u);
  EXPECT_EQ(tickets[0].body, kLogin);
  EXPECT_EQ(tickets[0].header("Authorization"), "Bearer " + test::game_backend::kBearer);

  // The lock is held while the game runs.
  EXPECT_FALSE(lock_is_free());
  release_game();
  const GameStatus ended = wait_for_end();
  EXPECT_EQ(ended, (GameStatus{GameState::kStopped, std::nullopt, "Minecraft остановлен",
                               running.log_path}));
  EXPECT_TRUE(lock_is_free());
  for (const auto& entry : fs::directory_iterator(root_ / "logs")) {
    EXPECT_NE(entry.path().extension(), ".args") << "the argument file is deleted at the exit";
  }

  // The log holds every line but the login request, byte for byte.
  const std::string log = test::read_test_file(*running.log_path);
  EXPECT_THAT(log, HasSubstr("[main/INFO]: hello\n"));
  EXPECT_THAT(log, HasSubstr("warning on stderr\n"));
  EXPECT_THAT(log, HasSubstr("bad \xff byte\n"));
  EXPECT_THAT(log, Not(HasSubstr("QUELMARIN_AUTH_V1")));

  EXPECT_THAT(telemetry_events(),
              UnorderedElementsAre("LAUNCH_CLICK:OK", "AUTH_READY:OK", "UPDATE_READY:OK",
                                   "PROCESS_START:OK", "PROCESS_EXIT:OK"));
}

TEST_F(LaunchTest, AGameEndingBadlyFailsWithItsExitText) {
  const std::pair<std::string, std::string> cases[] = {
      {"exit 3", "Minecraft завершился с ошибкой (exit code: 3). См. game log."},
      {"signal 9", "Minecraft завершился с ошибкой (signal: 9 (SIGKILL)). См. game log."},
  };
  for (const auto& [ending, text] : cases) {
    script("wait done\n" + ending + "\n");
    ASSERT_EQ(start_and_wait().state, GameState::kRunning);
    const GameStatus ended = finish_game();
    EXPECT_EQ(ended.state, GameState::kFailed);
    EXPECT_EQ(ended.message, text);
    EXPECT_FALSE(ended.pid);
    EXPECT_TRUE(ended.log_path);
    EXPECT_TRUE(lock_is_free());
  }
  const auto events = telemetry_events();
  EXPECT_EQ(std::count(events.begin(), events.end(), "PROCESS_EXIT:ABNORMAL"), 2);
}

bool game_ended(const GameStatus& status) {
  return status.state == GameState::kStopped || status.state == GameState::kFailed;
}

// A child of the game keeps the game's output open and writes the last line after the game has
// ended: the ended status waits for it, so a player who opens the log then finds that line.
TEST_F(LaunchTest, TheEndComesAfterTheWholeLog) {
  script("err first line\nlinger done last line of a child\nexit 1\n");
  (void)start_and_wait();
  watch_lingering_child();
  const auto exit_recorded = [&] {
    const auto events = telemetry_events();
    return std::find(events.begin(), events.end(), "PROCESS_EXIT:ABNORMAL") != events.end();
  };
  // The exit is recorded before the watcher waits for the output. The child writes only once
  // the test lets it, so an ended status in the next seconds would have come before the log was
  // whole.
  ASSERT_TRUE(wait_until(exit_recorded));
  EXPECT_FALSE(wait_until([&] { return game_ended(runtime_->current_status->get()); },
                          std::chrono::seconds(2)))
      << "the ended status went out while the game's output was still open";

  release_game();
  const GameStatus ended = wait_for_end();
  EXPECT_EQ(ended.message, "Minecraft завершился с ошибкой (exit code: 1). См. game log.");
  const std::string log = test::read_test_file(*ended.log_path);
  EXPECT_THAT(log, HasSubstr("first line\n"));
  EXPECT_THAT(log, HasSubstr("last line of a child\n"));
  EXPECT_TRUE(lock_is_free());
}

// A child that keeps the output open for longer than the grace does not hold the ended status
// back; its lines still reach the log afterwards.
TEST_F(LaunchTest, AChildHoldingTheOutputDelaysTheEndOnlyForTheGrace) {
  services_.game_output_grace = std::chrono::milliseconds(100);
  script("linger done last line of a child\nexit 0\n");
  (void)start_and_wait();
  watch_lingering_child();
  const GameStatus ended = wait_for_end();
  EXPECT_EQ(ended.state, GameState::kStopped);
  EXPECT_TRUE(lock_is_free());
  release_game();
  EXPECT_TRUE(wait_until([&] {
    return test::read_test_file(*ended.log_path).find("last line of a child\n") !=
           std::string::npos;
  }));
}

TEST_F(LaunchTest, RefusesASecondStartWhileTheGameRuns) {
  script("wait done\n");
  ASSERT_EQ(start_and_wait().state, GameState::kRunning);
  EXPECT_EQ(game_start(runtime_, services_).error(), "Игра или обновление уже запущены");
  EXPECT_EQ(game_prepare(*runtime_, services_).error(), "Игра или обновление уже запущены");
  EXPECT_EQ(runtime_->current_status->get().state, GameState::kRunning);
}

TEST_F(LaunchTest, RefusesWithoutAnAccountAndRecordsNothing) {
  runtime_->signed_in_account.replace(std::nullopt);
  EXPECT_EQ(game_start(runtime_, services_).error(), "Сначала войдите в аккаунт Launcher");
  EXPECT_EQ(game_prepare(*runtime_, services_).error(), "Сначала войдите в аккаунт Launcher");
  EXPECT_EQ(runtime_->current_status->get(), new_game_status()->get());
  EXPECT_FALSE(fs::exists(root_ / ".telemetry-outbox"));
}

// Each row breaks one thing the launch checks; the game must never run.
TEST_F(LaunchTest, RefusedLaunchesLeaveNoGameAndAFreeLock) {
  struct Case {
    std::string name;
    std::function<void(LaunchTest&)> arrange;
    std::string text;
  };
  // The Java rows come first, while the release is still the good one.
  const std::vector<Case> cases = {
      {"Java 17", [](LaunchTest& t) { t.script("version: 17\n"); }, "Требуется Java 21"},
      {"version on stdout", [](LaunchTest& t) { t.script("version: stdout\n"); },
       "Требуется Java 21"},
      {"other Minecraft",
       [](LaunchTest& t) {
         auto manifest = t.launch_manifest();
         manifest["minecraftVersion"] = "1.21.2";
         t.publish(manifest, 2);
       },
       "Несовместимый local manifest"},
      {"main class in other case",
       [](LaunchTest& t) {
         auto manifest = t.launch_manifest();
         manifest["mainClass"] = "cpw.mods.bootstraplauncher.bootstraplauncher";
         t.publish(manifest, 3);
       },
       "Несовместимый local manifest"},
      {"library not as released",
       [](LaunchTest& t) {
         auto manifest = t.launch_manifest();
         manifest["libraries"][0]["sha256"] = test::sha256_of("another library");
         t.publish(manifest, 4);
       },
       "Файл изменился после проверки: libraries/a.jar"},
      {"java agent",
       [](LaunchTest& t) {
         auto manifest = t.launch_manifest();
         manifest["jvm"].push_back("-javaagent:x.jar");
         t.publish(manifest, 5);
       },
       "Unsupported/local third-party launch metadata"},
      {"line feed in an argument",
       [](LaunchTest& t) {
         auto manifest = t.launch_manifest();
         manifest["game"].push_back("two\nlines");
         t.publish(manifest, 6);
       },
       "Некорректный launch argument"},
  };
  for (const Case& c : cases) {
    script("");
    c.arrange(*this);
    const GameStatus ended = start_and_wait();
    EXPECT_EQ(ended.state, GameState::kFailed) << c.name;
    EXPECT_EQ(ended.message, c.text) << c.name;
    EXPECT_FALSE(has_game_output("pid")) << c.name;
    EXPECT_TRUE(lock_is_free()) << c.name;
  }
  const auto events = telemetry_events();
  EXPECT_EQ(std::count(events.begin(), events.end(), "LAUNCH_FAILED:FAILED"),
            static_cast<long>(cases.size()));
}

TEST_F(LaunchTest, ALaunchFileChangedAfterVerificationIsNotStarted) {
  // The launch's update has proved every file when it asks Java for its version; the fake Java
  // changes a library right then, before the class path is built from it.
  script("tamper: libraries/a.jar\nout should never run\n");
  const GameStatus ended = start_and_wait();
  EXPECT_EQ(ended.state, GameState::kFailed);
  EXPECT_EQ(ended.message, "Файл изменился после проверки: libraries/a.jar");
  EXPECT_FALSE(has_game_output("pid"));
  EXPECT_TRUE(lock_is_free());
}

TEST_F(LaunchTest, AGameLeftByAClosedLauncherKeepsTheLock) {
  script("wait done\nexit 0\n");
  const pid_t launcher = ::fork();
  if (launcher == 0) {
    // The first launcher: starts the game, then goes away without a word.
    auto runtime = std::make_shared<GameRuntime>();
    runtime->signed_in_account.replace(kAccount);
    GameServices services = services_;
    services.on_job_end = nullptr;
    run_game_job(*runtime, services, {false, kAccount, false});
    ::_exit(runtime->current_status->get().state == GameState::kRunning ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(launcher, &status, 0), launcher);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the game did not start";

  // A new launcher: learns of the game only through the lock.
  const GameStatus seen = game_status(*runtime_, services_.data_root());
  EXPECT_EQ(seen.state, GameState::kRunning);
  EXPECT_EQ(seen.message, "Minecraft уже запущен из другого окна Launcher");
  EXPECT_EQ(game_prepare(*runtime_, services_).error(), "Minecraft запущен; обновление запрещено");
  EXPECT_EQ(start_and_wait().message, "Minecraft уже запущен");

  release_game();
  EXPECT_TRUE(wait_until([&] { return lock_is_free(); }));
  EXPECT_EQ(game_status(*runtime_, services_.data_root()).state, GameState::kFailed);
}

}  // namespace
}  // namespace qm::game
