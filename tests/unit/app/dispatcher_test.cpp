/*
 * Drives dispatch_command through an App wired with fakes. The fakes are an empty credential
 * store, a system report of 16 GiB that can be made to throw, a data root that always fails, and a
 * spawn_async that runs each task on its own thread, joined at teardown. Each test sends a
 * shell::Call by name with JSON arguments and reads the single envelope its responder receives.
 * The tests cover exact name matching, the order of argument validation, the reply shapes of the
 * core commands, and how sync and async commands answer. A separate test pins command_table's
 * order, modes and argument keys.
 */
#include "app/dispatcher.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "app/commands.h"
#include "app/messages.h"
#include "platform/environment.h"
#include "platform/system_info.h"
#include "tests/support/fake_shell.h"

namespace qm::app {
namespace {

using test::FakeShell;

// Loading answers an empty optional, so the account and device commands see no saved credentials;
// storing and removing succeed without effect.
class EmptyStore : public platform::CredentialStore {
 public:
  OsResult<std::optional<std::string>> load(std::string_view, platform::Prompt) override {
    return std::optional<std::string>();
  }
  OsResult<void> store(std::string_view, std::string_view, std::string_view) override { return {}; }
  OsResult<void> remove(std::string_view, platform::Prompt) override { return {}; }
};

// Setting throws makes total_memory_bytes throw an exception instead of returning an error, so the
// dispatcher's own catch is what gets tested.
class FakeSystem : public platform::SystemInfo {
 public:
  bool throws = false;
  OsResult<std::uint64_t> total_memory_bytes() const override {
    if (throws) throw std::runtime_error("boom");
    // 16 << 30 is 17179869184 bytes, 16 GiB; the memory test expects totalGb 16, maxGb 12 and
    // recommendedGb 6 from it.
    return 16ull << 30;
  }
};

Config test_config() {
  Config config;
  config.version = "0.1.23";
  config.build_id = "test-build";
  config.backend_base = "http://127.0.0.1:8123";
  config.discord_url = "https://discord.test/invite";
  config.telegram_url = "https://telegram.test/bot";
  return config;
}

class DispatcherTest : public testing::Test {
 protected:
  DispatcherTest() {
    app.services.config = &config;
    // Every command that needs the data root answers ok:false with this exact text, as the folder
    // and presence tests expect.
    app.services.data_root = [] { return Result<std::filesystem::path>(fail("нет корня")); };
    app.services.env = &env;
    app.services.system = &system;
    app.services.credentials = &store;
    // Real threads, kept in the fixture so the destructor can join them; call() blocks until the
    // task's answer arrives.
    app.services.spawn_async = [this](std::function<void()> task) {
      threads.emplace_back(std::move(task));
    };
    app.shell = shell;
  }
  // The join runs in the destructor body, before any member is destroyed, so no async task
  // outlives the app, shell or fakes it touches.
  ~DispatcherTest() override {
    for (auto& t : threads) t.join();
  }

  // Dispatches and waits for the one answer; nullopt when the name is not a command.
  std::optional<std::string> call(const std::string& name, const std::string& args = "{}") {
    // These locals are shared with the responder, which may run on a spawned thread, so every push
    // is taken under the mutex and wakes the waiter.
    std::mutex mutex;
    std::condition_variable done;
    std::vector<std::string> answers;
    shell::Call c{name, args, shell::Responder([&](std::string envelope) {
                    std::lock_guard lock(mutex);
                    answers.push_back(std::move(envelope));
                    done.notify_all();
                  })};
    // A false return means no command matched and the responder is never called; waiting then
    // would hang, so return first.
    if (!dispatch_command(app, c)) return std::nullopt;
    std::unique_lock lock(mutex);
    // A sync command has already answered by now; an async one answers from its thread. Only the
    // first envelope is returned.
    done.wait(lock, [&] { return !answers.empty(); });
    return answers.front();
  }

  Config config = test_config();
  platform::MapEnvironment env;
  FakeSystem system;
  EmptyStore store;
  // FakeShell records the URLs it opens, the events and notices it shows, and can be told to fail
  // opening.
  std::shared_ptr<FakeShell> shell = std::make_shared<FakeShell>();
  App app;
  std::vector<std::thread> threads;
};

// The comparison is by position, so adding, removing or reordering a command fails here as well as
// in the reply samples test.
TEST(CommandTable, HoldsTheTwentySevenCommandsWithTheirModesAndArguments) {
  struct Row {
    std::string name;
    Mode mode;
    std::vector<std::string> args;
  };
  const Mode S = Mode::kSync, A = Mode::kAsync;
  const Row expected[] = {
      {"game_start", S, {"app", "runtime"}},
      {"game_status", S, {"runtime"}},
      {"game_logout", S, {"runtime"}},
      {"game_prepare", A, {"runtime"}},
      {"update_status", S, {"runtime"}},
      {"open_game_folder", S, {}},
      {"mod_hardware", A, {}},
      {"account_request", A, {"request", "runtime"}},
      {"device_request", A, {"operation", "username", "password", "devices", "runtime"}},
      {"open_telegram", S, {"app", "link"}},
      {"launcher_profile", A, {"runtime"}},
      {"change_profile", A, {"runtime", "owner", "change"}},
      {"launcher_settings", S, {}},
      {"save_launcher_settings", S, {"settings"}},
      {"launcher_memory", S, {}},
      {"open_community", S, {"app", "kind"}},
      {"launcher_build_info", S, {}},
      {"launcher_update_check", A, {"runtime"}},
      {"launcher_update_download", A, {"runtime"}},
      {"launcher_update_ready", S, {}},
      {"launcher_update_install", S, {"app", "runtime"}},
      {"launcher_news", A, {}},
      {"server_status", A, {}},
      {"telemetry_survey", S, {}},
      {"telemetry_feedback", S, {"reason", "interest"}},
      {"discord_presence_enabled", S, {}},
      {"save_discord_presence", S, {"enabled"}},
  };
  auto table = command_table();
  ASSERT_EQ(table.size(), std::size(expected));
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(table[i].name, expected[i].name);
    EXPECT_EQ(table[i].mode, expected[i].mode);
    std::vector<std::string> keys;
    // The keys are collected in table order, which is also the order in which the dispatcher
    // reports a bad argument.
    for (const ArgumentRule& arg : table[i].args) keys.emplace_back(arg.key);
    EXPECT_EQ(keys, expected[i].args);
  }
}

// A case change, a trailing space, a prefix and the empty name all make dispatch_command return
// false, so call() gives nullopt.
TEST_F(DispatcherTest, MatchesOnlyWholeExactNames) {
  for (const char* name : {"Game_status", "game_status ", "game_statu", "", "GAME_STATUS"}) {
    EXPECT_EQ(call(name), std::nullopt) << name;
  }
  EXPECT_NE(call("game_status"), std::nullopt);
}

// Only the first failing argument in table order is reported. For example, device_request with
// {"username":7} names the missing operation, not the bad username, because operation comes first.
// For change_profile with {}, owner is named before change.
TEST_F(DispatcherTest, RefusesTheFirstBadArgumentInReadingOrder) {
  struct Case {
    std::string name;
    std::string args;
    std::string error;
  };
  const Case cases[] = {
      {"save_launcher_settings", "{}",
       "invalid args `settings` for command `save_launcher_settings`: command "
       "save_launcher_settings missing required key settings"},
      {"change_profile", "{}",
       "invalid args `owner` for command `change_profile`: command change_profile missing required "
       "key owner"},
      {"change_profile", R"({"owner":"x"})",
       "invalid args `change` for command `change_profile`: command change_profile missing "
       "required key change"},
      {"device_request", R"({"username":7})",
       "invalid args `operation` for command `device_request`: command device_request missing "
       "required key operation"},
      {"device_request", R"({"operation":5,"username":7})",
       "invalid args `operation` for command `device_request`: "},
      {"device_request", R"({"operation":"begin","username":7})",
       "invalid args `username` for command `device_request`: invalid type: integer `7`, "
       "expected a string"},
      {"open_community", R"({"kind":null})",
       "invalid args `kind` for command `open_community`: invalid type: null, expected a string"},
      {"save_discord_presence", R"({"enabled":"yes"})",
       "invalid args `enabled` for command `save_discord_presence`: invalid type: string \"yes\", "
       "expected a boolean"},
      {"telemetry_feedback", R"({"interest":"a"})",
       "invalid args `reason` for command `telemetry_feedback`: command telemetry_feedback "
       "missing required key reason"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.args);
    // Every name here is a command, so call() always has an answer to dereference.
    nlohmann::json reply = nlohmann::json::parse(*call(c.name, c.args));
    EXPECT_EQ(reply["ok"], false);
    std::string error = reply["error"];
    // A reason from a record's reader is its own text; only the bridge's part is fixed here.
    if (c.error.ends_with(": ")) {
      EXPECT_TRUE(error.starts_with(c.error)) << error;
    } else {
      EXPECT_EQ(error, c.error);
    }
  }
}

// A missing username and password and explicit nulls are both taken as absent, and the body still
// runs.
TEST_F(DispatcherTest, AbsentOptionalStringsStillRunTheBody) {
  for (const char* args : {R"({"operation":"restore"})",
                           R"({"operation":"restore","username":null,"password":null})"}) {
    // Nothing is stored for this backend, so "restore" answers at once without the network.
    EXPECT_EQ(*call("device_request", args), R"({"ok":true,"value":{"status":200,"body":null}})")
        << args;
  }
}

// runtime and app are filled by the core, so the same keys sent from the page are ignored and
// game_status answers its normal stopped state.
TEST_F(DispatcherTest, InjectedKeysFromThePageAreIgnored) {
  EXPECT_EQ(
      *call("game_status", R"({"runtime":"x","app":1})"),
      R"({"ok":true,"value":{"state":"STOPPED","pid":null,"message":"Готово к запуску","logPath":null}})");
}

TEST_F(DispatcherTest, AnswersTheCoreCommandsOfThisBuild) {
  EXPECT_EQ(
      *call("launcher_build_info"),
      R"({"ok":true,"value":{"version":"0.1.23","buildId":"test-build","api":"http://127.0.0.1:8123","gameTls":"127.0.0.1:25565"}})");
  EXPECT_EQ(*call("launcher_memory"),
            R"({"ok":true,"value":{"totalGb":16,"maxGb":12,"recommendedGb":6}})");
  // Sign in first so that logout has a session to clear; afterwards current() must be empty.
  app.signed_in.sign_in("steve");
  EXPECT_EQ(*call("game_logout"), R"({"ok":true,"value":null})");
  EXPECT_EQ(app.signed_in.current(), std::nullopt);
  // With no update run yet, the phase is the empty string.
  EXPECT_EQ(nlohmann::json::parse(*call("update_status"))["value"]["phase"], "");
  EXPECT_EQ(*call("open_game_folder"), R"({"ok":false,"error":"нет корня"})");
  // The hardware command never fails, not even without a data root.
  EXPECT_TRUE(nlohmann::json::parse(*call("mod_hardware"))["value"]["gpus"].is_array());
  // Nobody is signed in here.
  EXPECT_EQ(*call("game_start"), R"({"ok":false,"error":"Сначала войдите в аккаунт Launcher"})");
  EXPECT_EQ(*call("game_prepare"), R"({"ok":false,"error":"Сначала войдите в аккаунт Launcher"})");
}

TEST_F(DispatcherTest, SurveyCommandsReachTheirBodies) {
  // No long session in this process: nothing is due, and an answer outside the codes is refused
  // before that is even looked at.
  EXPECT_EQ(*call("telemetry_survey"), R"({"ok":true,"value":{"available":false}})");
  // The answer codes are case-sensitive: "GOOD" is accepted while "skip" is refused by the body.
  EXPECT_EQ(*call("telemetry_feedback", R"({"reason":"GOOD","interest":"SKIP"})"),
            R"({"ok":true,"value":null})");
  EXPECT_EQ(*call("telemetry_feedback", R"({"reason":"skip","interest":"SKIP"})"),
            R"({"ok":false,"error":"Некорректный ответ"})");
  // A missing interest is refused by the argument reader before the body runs.
  EXPECT_EQ(nlohmann::json::parse(*call("telemetry_feedback", R"({"reason":"GOOD"})"))["error"],
            "invalid args `interest` for command `telemetry_feedback`: command "
            "telemetry_feedback missing required key interest");
}

// This process was started without the ready switch, so there is nothing to confirm and the answer
// is null.
TEST_F(DispatcherTest, ReadyConfirmationWithoutItsSwitchAnswersNull) {
  EXPECT_EQ(*call("launcher_update_ready"), R"({"ok":true,"value":null})");
}

TEST_F(DispatcherTest, AsyncCommandsAnswerFromThePoolWhileSyncOnesAnswerAtOnce) {
  std::vector<std::function<void()>> queued;
  // Tasks are queued instead of run, so the async answer can be observed before and after its task
  // executes.
  app.services.spawn_async = [&](std::function<void()> task) { queued.push_back(std::move(task)); };
  std::vector<std::string> async_answers;
  shell::Call slow{"game_prepare", "{}",
                   shell::Responder([&](std::string e) { async_answers.push_back(e); })};
  // Dispatch succeeds but no answer exists until the queued task runs.
  ASSERT_TRUE(dispatch_command(app, slow));
  EXPECT_TRUE(async_answers.empty());
  EXPECT_NE(call("game_status"), std::nullopt);  // answered while the async task waits
  ASSERT_EQ(queued.size(), 1u);
  // Running the task produces exactly one answer, the sign-in error, because nobody is signed in.
  queued.front()();
  ASSERT_EQ(async_answers.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(async_answers[0])["error"], "Сначала войдите в аккаунт Launcher");
}

TEST_F(DispatcherTest, PresenceCommandsAnswerWithTheDataRootsFailure) {
  EXPECT_EQ(*call("discord_presence_enabled"), R"({"ok":false,"error":"нет корня"})");
  EXPECT_EQ(*call("save_discord_presence", R"({"enabled":false})"),
            R"({"ok":false,"error":"нет корня"})");
}

// Whether spawning throws or the task is discarded without running, the caller still gets one
// answer carrying the internal error, so a page never waits forever.
TEST_F(DispatcherTest, EveryCallIsAnsweredOnceEvenWhenItsTaskIsDropped) {
  app.services.spawn_async = [](std::function<void()>) { throw std::runtime_error("no thread"); };
  EXPECT_EQ(nlohmann::json::parse(*call("launcher_news"))["error"], "Внутренняя ошибка");
  app.services.spawn_async = [](std::function<void()> task) { (void)task; };
  EXPECT_EQ(nlohmann::json::parse(*call("launcher_news"))["error"], "Внутренняя ошибка");
}

TEST_F(DispatcherTest, ABodyThatThrowsIsAnsweredWithTheInternalError) {
  // total_memory_bytes now throws, and the dispatcher turns the exception into the generic
  // internal error.
  system.throws = true;
  EXPECT_EQ(*call("launcher_memory"), R"({"ok":false,"error":"Внутренняя ошибка"})");
}

TEST_F(DispatcherTest, SettingsArgumentsAreReadBeforeTheBodyRuns) {
  // The directory name carries the process id so concurrent runs don't collide; it is removed
  // before and after the test.
  std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("qm-dispatch-" + std::to_string(::getpid()));
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  // The settings commands resolve their file through XDG_DATA_HOME in env, so they work even
  // though services.data_root fails.
  env.set("XDG_DATA_HOME", home.string());
  const std::filesystem::path file = home / "Quelmarin" / "launcher-settings.json";
  auto settings = [](const std::string& memory) {
    return R"({"settings":{"disabledMods":[],"memoryGb":)" + memory +
           R"(,"width":1280,"height":720,"hideAfterLaunch":false,"autoStart":true,"diagnosticsEnabled":true}})";
  };
  // A memoryGb of "8", a string, fails argument reading, so the body never runs and no file
  // appears.
  std::string wrong_type =
      nlohmann::json::parse(*call("save_launcher_settings", settings("\"8\"")))["error"];
  EXPECT_TRUE(
      wrong_type.starts_with("invalid args `settings` for command `save_launcher_settings`: "))
      << wrong_type;
  EXPECT_FALSE(std::filesystem::exists(file));
  // 3 has the right type, so the reader passes it and the body refuses it with its own text; 6 is
  // saved and then read back.
  EXPECT_EQ(*call("save_launcher_settings", settings("3")),
            R"({"ok":false,"error":"Недопустимые параметры игры"})");
  EXPECT_EQ(*call("save_launcher_settings", settings("6")), R"({"ok":true,"value":null})");
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(nlohmann::json::parse(*call("launcher_settings"))["value"]["memoryGb"], 6);
  std::filesystem::remove_all(home);
}

TEST_F(DispatcherTest, OpenCommunityOpensOnlyTheTwoExactKinds) {
  // Only the exact lowercase kinds open their configured URLs, in call order.
  EXPECT_EQ(*call("open_community", R"({"kind":"discord"})"), R"({"ok":true,"value":null})");
  EXPECT_EQ(*call("open_community", R"({"kind":"telegram"})"), R"({"ok":true,"value":null})");
  EXPECT_EQ(shell->opened,
            (std::vector<std::string>{"https://discord.test/invite", "https://telegram.test/bot"}));
  for (const char* kind : {"Discord", "", " discord", "telegram "}) {
    // Built with nlohmann so that empty and space-padded kinds still arrive as valid JSON strings.
    std::string args = nlohmann::json{{"kind", kind}}.dump();
    EXPECT_EQ(*call("open_community", args),
              R"({"ok":false,"error":"Неизвестная ссылка сообщества"})");
  }
  // The refused kinds opened nothing.
  EXPECT_EQ(shell->opened.size(), 2u);
  // A shell that fails to open a URL yields the browser error instead of success.
  shell->open_fails = true;
  EXPECT_EQ(*call("open_community", R"({"kind":"discord"})"),
            R"({"ok":false,"error":"Не удалось открыть браузер"})");
}

}  // namespace
}  // namespace qm::app
