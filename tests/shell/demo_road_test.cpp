// The road of scripts/run in the real launcher window: the demo backend and the configuration it
// writes (its state kept in its home folder from run to run), the launcher started through the
// demo's own keyring wrapper and scripts/run's session, the demo game in a window.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "platform/environment.h"
#include "platform/spawn.h"
#include "tests/support/launcher_process.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

// What every page script of this file shares: the report, waiting for an element, the launch bar
// and signing in through the dialog.
constexpr char kPrelude[] = R"JS(
  const report = (m) => window.webkit.messageHandlers.qmtest.postMessage(String(m));
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const host = (name, args) => window.__QM_HOST__.invoke(name, args);
  async function find(get, what) {
    for (const end = performance.now() + PATIENCE_MS; performance.now() < end;) {
      const found = get();
      if (found) return found;
      await sleep(50);
    }
    report("timeout " + what);
    throw new Error(what);
  }
  const bar = () => document.querySelector("footer.launchbar");
  const button = (root, name) =>
    root && [...root.querySelectorAll("button")].find((b) => b.textContent.trim() === name);
  function fill(input, value) {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  }
  // Signs in with the demo account, or, when the launcher is still signed in from an earlier
  // run, waits for «Играть».
  async function signIn() {
    if (RESTORED) {
      await find(() => button(bar(), "Играть"), "Play of the restored session");
      report("session restored");
      return;
    }
    (await find(() => button(bar(), "Войти"), "the sign-in button")).click();
    const dialog = await find(() => document.querySelector('[role="dialog"]'), "the dialog");
    fill(await find(() => dialog.querySelector('input[placeholder="Имя пользователя"]'), "the login"), LOGIN);
    fill(dialog.querySelector('input[type="password"]'), PASSWORD);
    (await find(() => button(dialog, "Войти в аккаунт"), "the submit button")).click();
    await find(() => button(bar(), "Играть"), "Play");
    report("signed in");
  }
  // Presses «Играть» and follows the launch: its end as the core pushes it (the game running, or
  // the failure), which reaches the page however short the game's run, then the game's states as
  // the core gives them until `done` says so.
  async function play(done) {
    let ended;
    const launched = new Promise((resolve) => { ended = resolve; });
    await window.__QM_HOST__.listen("game-job", (payload) => ended(payload));
    (await find(() => button(bar(), "Играть"), "Play")).click();
    const job = await launched;
    if (job.state === "RUNNING") report("downloaded " + (await host("update_status")).downloadedBytes);
    report("state " + job.state + (job.message ? " " + job.message : ""));
    let last = job.state;
    for (const end = performance.now() + PATIENCE_MS; !done(last) && performance.now() < end;) {
      await sleep(100);
      const status = await host("game_status");
      if (status.state !== last) report("state " + status.state + (status.message ? " " + status.message : ""));
      last = status.state;
    }
  }
)JS";

// Signs in (or finds the session restored), renames the player when RENAME is set, presses
// «Играть» and follows the game to its end, then reports the profile the backend now gives.
constexpr char kPlay[] = R"JS(
  await signIn();
  if (RENAME) {
    const profile = (await host("launcher_profile")).profile;
    const reply = await host("change_profile",
      { owner: profile.platformUserId, change: { kind: "nickname", nickname: RENAME } });
    report("renamed " + reply.nickname);
  }
  await play((state) => state === "STOPPED" || state === "FAILED");
  report("profile " + JSON.stringify((await host("launcher_profile")).profile));
  // Closing the window ends the launcher, and with it the demo's private bus and keyring.
  window.__QM_HOST__.window.close();
)JS";

// The game keeps running while the launcher's window closes.
constexpr char kCloseWhilePlaying[] = R"JS(
  await signIn();
  await play((state) => state === "RUNNING" || state === "FAILED");
  window.__QM_HOST__.window.close();
)JS";

// A launcher started while a game of an earlier one runs: what the core says of the game once
// it says the game runs (or once the test's patience has run out).
constexpr char kStatusOnly[] = R"JS(
  let status = await host("game_status");
  for (const end = performance.now() + PATIENCE_MS; status.state !== "RUNNING" && performance.now() < end;) {
    await sleep(100);
    status = await host("game_status");
  }
  report("status " + status.state + " " + status.message);
  window.__QM_HOST__.window.close();
)JS";

// The launcher's own update, as the player sees it: the version that runs, the update panel's
// texts as they change, and in the new version the check's answer once the page has settled.
constexpr char kUpdate[] = R"JS(
  const build = await host("launcher_build_info");
  report("build " + build.version);
  if (build.version === OLD_VERSION) {
    // Every text the panel's status takes, the moment the page writes it: the automatic update
    // can start before the panel is found. The backend holds the installer's download until the
    // test has read the download's text here.
    let last = "";
    const note = () => {
      const status = document.querySelector('section[aria-label="Обновление Launcher"] [role="status"]');
      const text = status ? status.textContent.trim() : "";
      if (text && text !== last) report("panel " + text);
      last = text;
    };
    new MutationObserver(note).observe(document.documentElement, { subtree: true, childList: true, characterData: true });
    note();
    // The player opens the panel, unless the update found has opened it already, and reads what
    // it says. The press acts on the panel as the page draws it, however close it comes to the
    // check's answer.
    const panel = await find(() => document.querySelector('section[aria-label="Обновление Launcher"]'), "the panel");
    const summary = panel.querySelector(".launcher-update__summary");
    if (summary.getAttribute("aria-expanded") === "false") summary.click();
    for (let i = 0; i < 2400; i++) await sleep(20);
    return;
  }
  await signIn();
  for (const end = performance.now() + PATIENCE_MS; performance.now() < end;) {
    try {
      report("check " + JSON.stringify(await host("launcher_update_check")));
      break;
    } catch (e) {
      if (!String(e).includes("уже")) { report("check failed " + e); break; }
      await sleep(100);
    }
  }
  window.__QM_HOST__.window.close();
)JS";

// A demo backend; one a failed check leaves running ends with the test, by a signal it handles,
// so that its temporary folder goes with it.
struct Backend {
  Backend() = default;
  Backend(Backend&&) = default;
  ~Backend() { process.end(); }

  LauncherProcess process;
  std::string output;
  std::string login;
  std::string password;
  nlohmann::json config;
};

// The demo backend with its state in `demo`, as scripts/run starts it, once it is ready.
Backend start_backend(const LauncherHome& home, const fs::path& demo, const std::string& name,
                      std::vector<std::string> args = {}) {
  Backend backend;
  const fs::path out = home.root / ("demo-backend-" + name + ".txt");
  args.insert(args.begin(), {QM_DEMO_BACKEND, "--home=" + demo.string()});
  backend.process = start_process(args, platform::process_environment().entries(), out, out);
  if (backend.process.pid < 0) return backend;
  wait_until([&] { return read_test_file(out).find("demo backend: ready") != std::string::npos; },
             kPatience, 50ms);
  backend.output = read_test_file(out);
  std::smatch account;
  if (std::regex_search(backend.output, account,
                        std::regex("demo account: login (\\S+)  password (\\S+)"))) {
    backend.login = account[1];
    backend.password = account[2];
    backend.config = nlohmann::json::parse(read_test_file(demo / "launcher-config.json"));
  }
  return backend;
}

// The demo's configuration with the real page, `script` (its words in capitals replaced by the
// values given, PATIENCE_MS by kPatience) and the test's report; returns the configuration's
// path. The launcher's own update waits as long as the test for the old version's end and the new
// one's confirmation (its first page, minutes on a loaded machine), never rolling back sooner; a
// person running the demo keeps the launcher's own limits.
fs::path configure(const LauncherHome& home, const Backend& backend, std::string script,
                   const std::vector<std::pair<std::string, nlohmann::json>>& values) {
  script = "(async function () {" + std::string(kPrelude) + script + "})();";
  std::vector<std::pair<std::string, nlohmann::json>> all = values;
  all.emplace_back("LOGIN", backend.login);
  all.emplace_back("PASSWORD", backend.password);
  const auto patience = std::chrono::milliseconds(kPatience).count();
  all.emplace_back("PATIENCE_MS", patience);
  for (const auto& [word, value] : all) {
    script = std::regex_replace(script, std::regex("\\b" + word + "\\b"), value.dump());
  }
  std::ofstream(home.root / "script.js") << script;
  nlohmann::json config = backend.config;
  config["page"] = "app";
  config["test_script"] = (home.root / "script.js").string();
  config["test_report"] = (home.root / "report.txt").string();
  config["update_parent_wait_ms"] = patience;
  config["update_confirm_wait_ms"] = patience;
  config["game_session_timeout_ms"] = patience;
  const fs::path file = home.root / "config.json";
  std::ofstream(file) << config.dump();
  fs::remove(home.root / "report.txt");
  return file;
}

// `launcher` started as scripts/run starts it: in the demo keyring wrapper, inside scripts/run's
// demo session (which lives on while a version the update started runs). Its demo game waits for
// the login ticket as long as the launcher may take to get it (game_session_timeout_ms above).
LauncherProcess start_in_session(const LauncherHome& home, const fs::path& config,
                                 const std::string& launcher, const std::string& name,
                                 const std::string& game_seconds = "3",
                                 const std::vector<std::string>& extra_env = {}) {
  const std::string source = std::getenv("QM_SOURCE_DIR");
  std::vector<std::string> env = home.environment();
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  env.push_back("QM_TEST_CONFIG=" + config.string());
  env.push_back("QM_DEMO_GAME_SECONDS=" + game_seconds);
  env.push_back("QM_DEMO_GAME_TICKET_SECONDS=" + std::to_string(kPatience.count()));
  const fs::path out = home.root / ("launcher-" + name + ".txt");
  return start_process({source + "/scripts/with-demo-keyring", source + "/scripts/run",
                        "--in-demo-session", launcher},
                       env, out, out);
}

std::string game_logs(const LauncherHome& home) {
  std::string logs;
  std::error_code error;
  for (const auto& entry :
       fs::directory_iterator(home.root / "data" / "Quelmarin" / "logs", error)) {
    if (entry.path().filename().string().starts_with("game-")) logs += read_test_file(entry.path());
  }
  return logs;
}

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool has_line_starting(const std::vector<std::string>& lines, const std::string& prefix) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.starts_with(prefix); });
}

std::string today_utc() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
  return text;
}

// The first run signs in and plays; the second, against a restarted backend, finds the session
// restored, renames the player and plays again without downloading. The profile follows what
// happened, and the game greets the player by the nickname.
TEST(DemoRoad, TheLauncherWindowRunsTheDemoGameAndARestartKeepsTheSession) {
  LauncherHome home("demo-road");
  const fs::path demo = home.root / "demo";
  const std::string day_before = today_utc();
  for (int serial = 1; serial <= 2; ++serial) {
    SCOPED_TRACE("run " + std::to_string(serial));
    Backend backend = start_backend(home, demo, std::to_string(serial));
    ASSERT_FALSE(backend.login.empty()) << backend.output;
    const fs::path config =
        configure(home, backend, kPlay,
                  {{"RESTORED", serial == 2}, {"RENAME", serial == 2 ? "Странник" : ""}});
    LauncherProcess launcher =
        start_in_session(home, config, QM_TEST_LAUNCHER, std::to_string(serial));
    ASSERT_GE(launcher.pid, 0);
    const bool ran = home.wait_for("state RUNNING", kPatience).has_value();
    const auto profile_line = home.wait_for("profile ", kPatience);
    const bool ended = launcher.wait(kPatience).has_value();
    if (!ended) launcher.kill();
    backend.process.end();
    const std::vector<std::string> report = home.report();
    for (const std::string& line : report) std::cout << line << "\n";
    // The next run starts once every process of this one (its web processes, its session's bus
    // and keyring, its game) has ended: they use the same data and storage.
    ASSERT_TRUE(home.wait_for_processes_to_end());
    ASSERT_TRUE(ran) << read_test_file(home.root /
                                       ("demo-backend-" + std::to_string(serial) + ".txt"));
    EXPECT_TRUE(has_line_starting(report, "state STOPPED"));
    EXPECT_TRUE(ended) << launcher.stdout_text();
    EXPECT_TRUE(has_line(report, serial == 1 ? "signed in" : "session restored"));
    // The first run downloads the release; the second finds every file already in place.
    EXPECT_EQ(has_line(report, "downloaded 0"), serial == 2);

    // The profile: registered today, the character linked by the session that just ended, the
    // session's play time counted, the new nickname after the rename.
    ASSERT_TRUE(profile_line);
    const nlohmann::json profile = nlohmann::json::parse(profile_line->substr(8));
    const std::string registered = profile.value("registeredAt", "");
    EXPECT_TRUE(registered.starts_with(day_before) || registered.starts_with(today_utc()))
        << registered;
    EXPECT_TRUE(profile["minecraftUuid"].is_string()) << *profile_line;
    EXPECT_GT(profile.value("playTicks", 0), 0) << *profile_line;
    EXPECT_EQ(profile.value("username", ""), serial == 1 ? backend.login : "Странник");
    if (serial == 2) {
      EXPECT_TRUE(has_line(report, "renamed Странник"));
    }
  }

  // The game logged in through the launcher, greeted the player by the nickname of the moment and
  // showed its window on the display.
  const std::string logs = game_logs(home);
  EXPECT_NE(logs.find("Login ticket received"), std::string::npos) << logs;
  EXPECT_NE(logs.find("demo_player joined the game"), std::string::npos) << logs;
  EXPECT_NE(logs.find("Странник joined the game"), std::string::npos) << logs;
  EXPECT_NE(logs.find("Window shown: QUELMARIN — демонстрационная игра"), std::string::npos)
      << logs;
}

// The launcher closed while its game runs and started again (a second scripts/run) finds the
// game of the first: the lock its holder keeps refuses a second game on the same data.
TEST(DemoRoad, ARestartedLauncherSeesTheGameOfTheClosedOne) {
  LauncherHome home("demo-lock");
  const fs::path demo = home.root / "demo";
  Backend backend = start_backend(home, demo, "1");
  ASSERT_FALSE(backend.login.empty()) << backend.output;

  fs::path config = configure(home, backend, kCloseWhilePlaying, {{"RESTORED", false}});
  // The game outlives every wait of the test from its start to the second launcher's answer.
  const std::string game_seconds = std::to_string(std::chrono::seconds(4 * kPatience).count());
  LauncherProcess first = start_in_session(home, config, QM_TEST_LAUNCHER, "1", game_seconds);
  ASSERT_GE(first.pid, 0);
  ASSERT_TRUE(home.wait_for("state RUNNING", kPatience))
      << read_test_file(home.root / "launcher-1.txt");
  ASSERT_TRUE(first.wait(kPatience)) << read_test_file(home.root / "launcher-1.txt");
  // The second launcher starts once every process of the first but the game (its web processes,
  // its session's bus and keyring) has ended: they use the same data and storage.
  ASSERT_TRUE(wait_until(
      [&] {
        const std::vector<int> left = processes_with(home.own_entry());
        return std::all_of(left.begin(), left.end(),
                           [](int pid) { return process_name(pid) == "java"; });
      },
      kPatience, 50ms));

  config = configure(home, backend, kStatusOnly, {{"RESTORED", true}});
  LauncherProcess second = start_in_session(home, config, QM_TEST_LAUNCHER, "2", game_seconds);
  const auto status = home.wait_for("status ", kPatience);
  if (!second.wait(kPatience)) second.kill();
  for (const std::string& line : home.report()) std::cout << line << "\n";
  ASSERT_TRUE(status) << read_test_file(home.root / "launcher-2.txt");
  EXPECT_EQ(*status, "status RUNNING Minecraft уже запущен из другого окна Launcher");

  // The game ends with the test's display, or by its window's timer.
  backend.process.end();
}

// scripts/run --offer-update: the launcher 0.1.23 installed by the Linux installer under the demo
// user's home, the backend offering 0.1.24 in the installer the update tests use. The update panel
// downloads and installs it, the window closes, 0.1.24 starts and confirms, and the installed file
// says 0.1.24. The backend holds the installer's download until the panel has said so. A plain run
// afterwards starts the installed 0.1.24 and finds nothing to update.
TEST(DemoRoad, OfferUpdateTakesTheInstalledLauncherTo0124) {
  LauncherHome home("demo-update");
  const fs::path demo = home.root / "demo";
  platform::SpawnRequest install;
  install.program = "/bin/sh";
  install.argv = {"/bin/sh", QM_DEMO_INSTALLER};
  install.env = home.environment();
  install.out = platform::Stdio::pipe();
  install.err = platform::Stdio::pipe();
  auto installed_run = run_to_end(install);
  ASSERT_TRUE(installed_run);
  ASSERT_EQ(installed_run->status.code, 0) << installed_run->err;
  const fs::path installed =
      home.root / "home" / ".local/opt/quelmarin-launcher/pelvan-server-launcher";
  // Compared as a whole: a failed comparison of two programs must not print them.
  ASSERT_TRUE(read_test_file(installed) == read_test_file(QM_DEMO_LAUNCHER));

  const std::string offered = std::string("--launcher-installer=") + QM_TEST_INSTALLER;
  const std::string downloading = "panel Автообновление: скачиваем и проверяем Launcher…";
  {
    const fs::path go = home.root / "installer-go";
    Backend backend = start_backend(
        home, demo, "offer", {"--offer-update", offered, "--hold-downloads-until=" + go.string()});
    ASSERT_FALSE(backend.login.empty()) << backend.output;
    const fs::path config =
        configure(home, backend, kUpdate, {{"RESTORED", false}, {"OLD_VERSION", "0.1.23"}});
    LauncherProcess session = start_in_session(home, config, installed.string(), "offer");
    ASSERT_GE(session.pid, 0);
    // The download goes on once the panel has shown it (or the wait for that has given up).
    (void)home.wait_for(downloading, kPatience);
    std::ofstream(go).flush();
    const auto check = home.wait_for("check ", kPatience);
    const bool ended = session.wait(kPatience).has_value();
    if (!ended) session.kill();
    backend.process.end();
    // The plain run starts once every process of this one has ended.
    ASSERT_TRUE(home.wait_for_processes_to_end());
    const std::vector<std::string> report = home.report();
    for (const std::string& line : report) std::cout << line << "\n";
    const std::string terminal = read_test_file(home.root / "launcher-offer.txt");
    std::cout << terminal;
    ASSERT_TRUE(check) << terminal;
    EXPECT_TRUE(ended);
    EXPECT_TRUE(has_line(report, "build 0.1.23"));
    EXPECT_TRUE(has_line(report, "build 0.1.24"));
    EXPECT_NE(check->find("\"available\":false"), std::string::npos) << *check;
    // The panel showed the download before the window closed for the install.
    EXPECT_TRUE(has_line(report, downloading));
    EXPECT_NE(terminal.find("the new version 0.1.24 started and confirmed the update («ready»)"),
              std::string::npos);
    EXPECT_NE(terminal.find("--quelmarin-build-info: {\"version\":\"0.1.24\""), std::string::npos);
  }
  EXPECT_TRUE(read_test_file(installed) == read_test_file(QM_TEST_LAUNCHER_NEXT));

  // A plain run: the installed 0.1.24, a newer document that offers nothing newer, no failure.
  Backend backend = start_backend(home, demo, "plain", {offered});
  ASSERT_FALSE(backend.login.empty()) << backend.output;
  const fs::path config =
      configure(home, backend, kUpdate, {{"RESTORED", true}, {"OLD_VERSION", "0.1.23"}});
  LauncherProcess session = start_in_session(home, config, installed.string(), "plain");
  const auto check = home.wait_for("check ", kPatience);
  if (!session.wait(kPatience)) session.kill();
  backend.process.end();
  for (const std::string& line : home.report()) std::cout << line << "\n";
  ASSERT_TRUE(check) << read_test_file(home.root / "launcher-plain.txt");
  EXPECT_TRUE(has_line(home.report(), "build 0.1.24"));
  EXPECT_NE(check->find("\"available\":false"), std::string::npos) << *check;
}

// Opens the game folder from the page, as «Папка игры» → «Открыть» in the settings does, and says
// how that went.
constexpr char kOpenFolder[] = R"JS((async function () {
  const report = (m) => window.webkit.messageHandlers.qmtest.postMessage(String(m));
  try {
    await window.__QM_HOST__.invoke("open_game_folder");
    report("opened");
  } catch (e) {
    report("failed " + e);
  }
})();
)JS";

// A file manager that the session bus starts (its Exec), as a GTK program finds the
// accessibility bus: the address it is given, else the session bus's answer. It notes the bus in
// NOTES once it has reached it, or says on standard error, as GTK does, that it could not.
constexpr char kFileManager[] = R"(#!/bin/sh
address=${AT_SPI_BUS_ADDRESS:-$(gdbus call --session --timeout PATIENCE --dest org.a11y.Bus \
  --object-path /org/a11y/bus --method org.a11y.Bus.GetAddress | sed -n "s/^('\(.*\)',)\$/\1/p")}
if gdbus call --address "$address" --timeout PATIENCE --dest org.freedesktop.DBus \
  --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.GetId >/dev/null; then
  echo "accessibility bus $address" >>'NOTES'
else
  echo "Unable to connect to the accessibility bus at '$address'" >&2
  echo "no accessibility bus" >>'NOTES'
fi
)";

// The launcher opens a folder with the desktop's default file manager, which many desktops have
// the session bus start on demand (D-Bus activation, from a service file in a data folder). The
// demo's own bus starts it too: here a file manager, the only one the session knows and its
// default for folders. It reaches the desktop's accessibility bus (the test's session bus's),
// where a screen reader listens, and the demo starts no accessibility bus of its own.
TEST(DemoRoad, TheDemoBusStartsTheFileManagerThatOpensAFolder) {
  LauncherHome home("demo-files");
  const std::string name = "ru.quelmarin.test.Files";
  const fs::path share = home.root / "share";
  const fs::path started = home.root / "file-manager-started";
  const fs::path program = home.root / "file-manager";
  std::string script =
      std::regex_replace(kFileManager, std::regex("PATIENCE"), std::to_string(kPatience.count()));
  write_test_file(program, std::regex_replace(script, std::regex("NOTES"), started.string()));
  fs::permissions(program, fs::perms::owner_all);
  write_test_file(share / "dbus-1" / "services" / (name + ".service"),
                  "[D-BUS Service]\nName=" + name + "\nExec=" + program.string() + "\n");
  write_test_file(share / "applications" / (name + ".desktop"),
                  "[Desktop Entry]\nType=Application\nName=Files\nExec=false %U\n"
                  "MimeType=inode/directory;\nDBusActivatable=true\n");
  write_test_file(home.root / "home" / ".config" / "mimeapps.list",
                  "[Default Applications]\ninode/directory=" + name + ".desktop\n");
  home.configure(kOpenFolder);
  LauncherProcess session =
      start_in_session(home, home.root / "config.json", QM_TEST_LAUNCHER, "files", "3",
                       {"XDG_DATA_DIRS=" + share.string() + ":/usr/local/share:/usr/share"});
  ASSERT_GE(session.pid, 0);
  const auto answer = home.wait_for("", kPatience);
  const bool started_it =
      wait_until([&] { return fs::exists(started) && read_test_file(started).ends_with("\n"); },
                 kPatience, 50ms);
  const std::string own_runtime = "XDG_RUNTIME_DIR=" + (home.root / "run").string();
  std::string names;
  for (const int pid : processes_with(own_runtime)) names += process_name(pid) + "\n";

  // The launcher ends, and with it the demo's session.
  for (const int pid : processes_with(own_runtime)) {
    if (process_name(pid) == "qm-test-launche") {
      ::kill(pid, SIGTERM);
    }
  }
  const bool ended = session.wait(kPatience).has_value();
  if (!ended) session.kill();
  const std::string terminal = read_test_file(home.root / "launcher-files.txt");
  ASSERT_TRUE(answer) << terminal;
  EXPECT_EQ(*answer, "opened");
  EXPECT_TRUE(ended) << terminal;
  ASSERT_TRUE(started_it) << terminal;

  // The desktop's accessibility bus, as its session bus names it.
  platform::SpawnRequest ask;
  ask.program = "/usr/bin/gdbus";
  ask.argv = {"gdbus",
              "call",
              "--session",
              "--timeout",
              std::to_string(kPatience.count()),
              "--dest",
              "org.a11y.Bus",
              "--object-path",
              "/org/a11y/bus",
              "--method",
              "org.a11y.Bus.GetAddress"};
  ask.env = platform::process_environment().entries();
  ask.out = platform::Stdio::pipe();
  ask.err = platform::Stdio::pipe();
  const auto desktop = run_to_end(ask);
  ASSERT_TRUE(desktop && desktop->status.code == 0) << (desktop ? desktop->err : "");
  std::smatch address;
  ASSERT_TRUE(std::regex_search(desktop->out, address, std::regex("^\\('(.+)',\\)")))
      << desktop->out;
  EXPECT_EQ(read_test_file(started), "accessibility bus " + address[1].str() + "\n") << terminal;
  EXPECT_EQ(names.find("at-spi"), std::string::npos) << names;
  EXPECT_EQ(terminal.find("accessibility bus"), std::string::npos) << terminal;
}

}  // namespace
}  // namespace qm::test
