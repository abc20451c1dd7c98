// scripts/run as a person starts it, and what the demo leaves behind: its options, one demo per
// folder when it is started twice at once (one backend, one launcher, the second run handing over
// to the first), and the demo backend's lock and clean end.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <deque>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "platform/environment.h"
#include "platform/file_lock.h"
#include "platform/spawn.h"
#include "tests/support/launcher_process.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace qm::test::demo_run {
namespace {

namespace fs = std::filesystem;

std::string run_script() { return std::string(std::getenv("QM_SOURCE_DIR")) + "/scripts/run"; }

// This process's environment without the folders a test gives its children: theirs follow. A run
// gives what it asks to end as long as the test's patience before it kills it.
std::vector<std::string> environment_with(const std::vector<std::string>& own) {
  std::vector<std::string> env;
  for (const std::string& entry : platform::process_environment().entries()) {
    if (entry.starts_with("XDG_") || entry.starts_with("HOME=") || entry.starts_with("TMPDIR=") ||
        entry.starts_with("QM_RUN_")) {
      continue;
    }
    env.push_back(entry);
  }
  env.push_back("QM_RUN_END_SECONDS=" + std::to_string(kPatience.count()));
  env.insert(env.end(), own.begin(), own.end());
  return env;
}

// Every file under `folder` with its content.
std::map<fs::path, std::string> files_under(const fs::path& folder) {
  std::map<fs::path, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files[entry.path()] = read_test_file(entry.path());
  }
  return files;
}

bool is_empty_folder(const fs::path& folder) {
  return fs::is_directory(folder) && fs::is_empty(folder);
}

// How many demo backends run on `home` (from their command lines).
int backends_on(const fs::path& home) {
  const std::string home_argument = "--home=" + home.string();
  int count = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::vector<std::string> argv;
    for (std::string argument; std::getline(in, argument, '\0');) argv.push_back(argument);
    if (argv.empty() || fs::path(argv[0]).filename() != "qm-demo-backend") continue;
    if (std::find(argv.begin(), argv.end(), home_argument) != argv.end()) ++count;
  }
  return count;
}

// A process of a demo: its id and its program's name.
struct DemoProcess {
  long pid;
  std::string name;
};

// The environment entry that only the processes of a demo in `home` carry.
std::string demo_entry(const fs::path& home) {
  return "XDG_RUNTIME_DIR=" + (home / "runtime").string();
}

// The processes whose environment names `home`'s runtime folder: every process a demo in `home`
// started, wherever it went (the game and the keyring daemon leave the run's process group).
std::vector<DemoProcess> processes_of(const fs::path& home) {
  std::vector<DemoProcess> found;
  for (const int pid : processes_with(demo_entry(home))) found.push_back({pid, process_name(pid)});
  return found;
}

std::string names_of(const std::vector<DemoProcess>& processes) {
  std::string names;
  for (const DemoProcess& process : processes) {
    names += std::to_string(process.pid) + " " + process.name + "\n";
  }
  return names;
}

long count_named(const std::vector<DemoProcess>& processes, const std::string& name) {
  return std::count_if(processes.begin(), processes.end(),
                       [&](const DemoProcess& process) { return process.name == name; });
}

bool instance_lock_held(const fs::path& home) {
  auto instance = platform::probe_lock(
      (home / "runtime" / "ru.quelmarin.launcher.demo" / "instance.lock").string());
  return !instance && instance.error().busy;
}

// The lines of `text` that begin with `prefix`.
std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(prefix)) found.push_back(line);
  }
  return found;
}

bool still_runs(const LauncherProcess& process) {
  OsResult<bool> ended = platform::wait_for_exit(process.process, std::chrono::milliseconds(0));
  return ended && !*ended;
}

// A demo backend on `home` with `tmp` as its TMPDIR, its output in `out`; its output so far once
// it is ready (or has ended). One a failed check leaves running ends with the test, by a signal it
// handles.
struct StartedBackend {
  StartedBackend() = default;
  StartedBackend(StartedBackend&&) = default;
  ~StartedBackend() { process.end(); }

  LauncherProcess process;
  std::string output;
};

StartedBackend start_demo_backend(const fs::path& home, const fs::path& tmp, const fs::path& out) {
  StartedBackend backend;
  backend.process = start_process({QM_DEMO_BACKEND, "--home=" + home.string()},
                                  environment_with({"TMPDIR=" + tmp.string()}), out, out);
  wait_until(
      [&] {
        return read_test_file(out).find("demo backend: ready") != std::string::npos ||
               !still_runs(backend.process);
      },
      kPatience, 50ms);
  backend.output = read_test_file(out);
  return backend;
}

// scripts/run with `args`, in this process's environment with `own` (environment_with), to its
// end, its outputs piped.
OsResult<Finished> run_script_to_end(const std::vector<std::string>& args,
                                     const std::vector<std::string>& own) {
  platform::SpawnRequest request;
  request.program = run_script();
  request.argv = {run_script()};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.env = environment_with(own);
  request.out = platform::Stdio::pipe();
  request.err = platform::Stdio::pipe();
  return run_to_end(request);
}

// --help prints the usage and ends; an unknown option is refused with the usage on standard error.
// Both end before anything is built or started: the demo's folder is never made.
TEST(RunScript, HelpPrintsTheOptionsAndAnUnknownOptionIsRefused) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err_start;  // the usage follows; on standard output when this is empty
  };
  const Case cases[] = {
      {{"--help"}, 0, ""},
      {{"--no-such-option"}, 2, "run: unknown option --no-such-option\n"},
      {{"--approve-by-hand", "-x"}, 2, "run: unknown option -x\n"},
  };
  TempDir root("run-options");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    // A run that went on would find no build there and end at once instead of building.
    auto run = run_script_to_end(
        c.args, {"QM_RUN_HOME=" + root.file("run-home"), "QM_RUN_BUILT=" + root.file("no-build")});
    ASSERT_TRUE(run);
    EXPECT_EQ(run->status.code, c.code) << run->out << run->err;
    const std::string& usage = c.err_start.empty() ? run->out : run->err;
    EXPECT_TRUE(usage.starts_with(c.err_start + "usage: scripts/run ")) << usage;
    for (const char* option : {"--approve-by-hand", "--offer-update", "--help"}) {
      EXPECT_EQ(lines_starting(usage, std::string("  ") + option + " ").size(), 1u) << usage;
    }
    EXPECT_EQ(c.err_start.empty() ? run->err : run->out, "");
    EXPECT_FALSE(fs::exists(root.file("run-home")));
  }
}

// scripts/run as it builds when no build is given, in a copy of the script in a tree of the test's
// own under `root`: its bootstrap does nothing, `cmake_script` is the `cmake` on its PATH (RECORD
// names a file it may note its calls in, root/record.txt), `cache` is build/CMakeCache.txt, and
// the demo's programs are in place when `built`. Runs it to its end.
OsResult<Finished> run_own_build(const fs::path& root, const std::string& cmake_script,
                                 const std::string& cache, bool built) {
  const fs::path tree = root / "tree";
  fs::create_directories(tree / "scripts");
  fs::copy_file(run_script(), tree / "scripts" / "run");
  write_test_file(tree / "scripts" / "bootstrap", "#!/bin/sh\n");
  write_test_file(tree / "build" / "CMakeCache.txt", cache);
  write_test_file(root / "bin" / "cmake", "#!/bin/sh\n" + cmake_script);
  if (built) {
    write_test_file(tree / "build" / "src" / "main" / "qm-test-launcher", "");
    write_test_file(tree / "build" / "tools" / "demo_backend" / "qm-demo-backend", "");
  }
  for (const fs::path& program :
       {tree / "scripts" / "run", tree / "scripts" / "bootstrap", root / "bin" / "cmake",
        tree / "build" / "src" / "main" / "qm-test-launcher",
        tree / "build" / "tools" / "demo_backend" / "qm-demo-backend"}) {
    if (fs::exists(program)) fs::permissions(program, fs::perms::owner_all);
  }
  platform::SpawnRequest request;
  request.program = (tree / "scripts" / "run").string();
  request.argv = {request.program};
  std::vector<std::string> own = {"QM_RUN_HOME=" + (root / "run-home").string(),
                                  "RECORD=" + (root / "record.txt").string(),
                                  "PATH=" + (root / "bin").string() + ":" +
                                      platform::process_environment().get("PATH").value_or("")};
  request.env.clear();
  for (const std::string& entry : environment_with(own)) {
    if (!entry.starts_with("PATH=") && !entry.starts_with("CCACHE_")) request.env.push_back(entry);
  }
  request.env.push_back(own.back());
  request.out = platform::Stdio::pipe();
  request.err = platform::Stdio::pipe();
  return run_to_end(request);
}

// The build goes through the compiler cache with the tree as its base folder (so that another
// clone finds its objects), and the run says the build takes minutes only when the demo's
// programs are not built yet.
TEST(RunScript, TheBuildSharesTheCompilerCacheAndSaysItIsLongOnlyTheFirstTime) {
  struct Case {
    bool built;
    bool says_long;
  };
  const Case cases[] = {{false, true}, {true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.built ? "built" : "not built");
    TempDir root("run-build");
    // Records its environment and fails.
    auto run = run_own_build(
        root.path(),
        "echo \"cmake $*\" >>\"$RECORD\"\n"
        "echo \"base=$CCACHE_BASEDIR nohashdir=$CCACHE_NOHASHDIR\" >>\"$RECORD\"\nexit 1\n",
        "", c.built);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->status.code, 1) << run->out << run->err;
    EXPECT_EQ(run->err, "run: the build failed\n");
    const std::string record = read_test_file(root / "record.txt");
    EXPECT_NE(record.find("cmake --build build "), std::string::npos) << record;
    EXPECT_NE(record.find("base=" + (root / "tree").string() + " nohashdir=1\n"), std::string::npos)
        << record;
    EXPECT_EQ(run->out.find("several minutes") != std::string::npos, c.says_long) << run->out;
    EXPECT_EQ(lines_starting(run->out, "run: building ").size(), 1u) << run->out;
  }
}

// A build folder that scripts/test configured to take compiler warnings for errors: a build that
// stopped at a warning is configured to allow them and built again; one that stopped at an error
// fails the run as before, and the folder keeps its setting. The `cmake` here fails every build
// with the case's compiler output while warnings are errors, and with an error once they are not.
TEST(RunScript, ABuildStoppedByAWarningIsBuiltAgainWithWarningsAllowed) {
  struct Case {
    const char* name;
    std::string compiler_says;
    bool built_again;
  };
  const Case cases[] = {
      {"warning", "a.cpp:3:7: error: unused variable 'x' [-Werror=unused-variable]", true},
      {"error", "a.cpp:3:7: error: expected ';' before '}' token", false},
  };
  const std::string cmake =
      "echo \"cmake $*\" >>\"$RECORD\"\n"
      "case \"$*\" in\n"
      "  *-DCMAKE_COMPILE_WARNING_AS_ERROR=OFF*)\n"
      "    echo 'CMAKE_COMPILE_WARNING_AS_ERROR:UNINITIALIZED=OFF' >build/CMakeCache.txt\n"
      "    exit 0 ;;\n"
      "esac\n"
      "grep -q '=ON$' build/CMakeCache.txt && echo \"$COMPILER_SAYS\" && exit 1\n"
      "echo 'b.cpp:1:1: error: the demo stops here' && exit 1\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root("run-warning");
    auto run = run_own_build(root.path(), "COMPILER_SAYS=\"" + c.compiler_says + "\"\n" + cmake,
                             "CMAKE_COMPILE_WARNING_AS_ERROR:UNINITIALIZED=ON\n", true);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->status.code, 1) << run->out << run->err;
    EXPECT_EQ(run->err, "run: the build failed\n");
    const std::string record = read_test_file(root / "record.txt");
    const std::vector<std::string> calls = lines_starting(record, "cmake ");
    // The build, the same build again, and when a warning stopped it: the setting, a third build.
    const std::vector<std::string> expected_starts =
        c.built_again ? std::vector<std::string>{"cmake --build build ", "cmake --build build ",
                                                 "cmake -S . -B build "
                                                 "-DCMAKE_COMPILE_WARNING_AS_ERROR=OFF",
                                                 "cmake --build build "}
                      : std::vector<std::string>{"cmake --build build ", "cmake --build build "};
    ASSERT_EQ(calls.size(), expected_starts.size()) << record;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      EXPECT_TRUE(calls[i].starts_with(expected_starts[i])) << record;
    }
    EXPECT_EQ(lines_starting(run->out, "run: the build stopped at a compiler warning").size(),
              c.built_again ? 1u : 0u)
        << run->out;
    // The compiler's words reach the terminal once, from the first build.
    EXPECT_EQ(lines_starting(run->out, c.compiler_says).size(), 1u) << run->out;
  }
}

// A demo backend that ends before it is ready, or never gets ready, ends the run: its output and
// what happened go to standard error, the run exits 1 before it starts a launcher, and nothing of
// the demo stays running. A backend that never gets ready is given its whole patience, measured
// from the run's start here as a lower bound, and is ended before its output is shown, so that
// the output is whole: what it printed may be nothing when a loaded machine starts it late. The
// build given holds only that backend.
TEST(RunScript, ABackendThatEndsOrNeverGetsReadyEndsTheRunWithItsOutput) {
  struct Case {
    const char* name;
    std::string backend;   // the script of the demo backend
    std::string patience;  // QM_RUN_READY_SECONDS, or empty for the run's own
    std::chrono::seconds lasts_at_least;
    std::string says;
  };
  const Case cases[] = {
      {"ends", "echo 'qm-demo-backend: cannot write into the demo folder'\nexit 1\n", "", 0s,
       "run: the demo backend ended before it was ready; its output is above"},
      // Stalls until the run ends it.
      {"stalls", "echo 'demo backend: listening'\nexec sleep infinity\n", "1", 1s,
       "run: the demo backend was not ready after 1 s; its output is above"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root("run-backend");
    const fs::path backend = root / "build" / "tools" / "demo_backend" / "qm-demo-backend";
    write_test_file(backend, "#!/bin/sh\n" + c.backend);
    fs::permissions(backend, fs::perms::owner_all);
    const fs::path home = root / "run-home";
    std::vector<std::string> own = {"QM_RUN_HOME=" + home.string(),
                                    "QM_RUN_BUILT=" + (root / "build").string()};
    if (!c.patience.empty()) own.push_back("QM_RUN_READY_SECONDS=" + c.patience);
    const auto started = std::chrono::steady_clock::now();
    auto run = run_script_to_end({}, own);
    const auto lasted = std::chrono::steady_clock::now() - started;
    // What the run left running ends before the folder goes.
    const std::vector<DemoProcess> left = processes_of(home);
    for (const DemoProcess& process : left) ::kill(process.pid, SIGKILL);
    EXPECT_TRUE(wait_until([&] { return processes_of(home).empty(); }, kPatience, 20ms));
    ASSERT_TRUE(run);
    EXPECT_EQ(run->status.code, 1) << run->out << run->err;
    EXPECT_EQ(run->err, read_test_file(home / "demo-backend.log") + c.says + "\n");
    EXPECT_GE(lasted, c.lasts_at_least);
    EXPECT_EQ(run->out.find("run: starting the "), std::string::npos) << run->out;
    EXPECT_EQ(names_of(left), "");
  }
}

// The demo's private bus listens on $QM_RUN_HOME/runtime/bus, and dbus-daemon refuses a socket
// path longer than 99 bytes. A folder one byte too deep ends the run at once with one line that
// says what to do, before it makes the folder or starts anything; one just deep enough goes on (to
// the build given, which has no backend here).
TEST(RunScript, AFolderTooDeepForTheBusSocketEndsTheRunBeforeAnythingStarts) {
  struct Case {
    std::size_t socket_bytes;
    bool refused;
  };
  const Case cases[] = {{99, false}, {100, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.socket_bytes);
    TempDir root("run-deep");
    const std::string base = root.file("");
    const std::string socket_tail = "/runtime/bus";
    ASSERT_LT(base.size() + socket_tail.size(), c.socket_bytes) << "TMPDIR too deep for the test";
    const std::string home =
        base + std::string(c.socket_bytes - base.size() - socket_tail.size(), 'd');
    ASSERT_EQ((home + socket_tail).size(), c.socket_bytes);
    auto run =
        run_script_to_end({}, {"QM_RUN_HOME=" + home, "QM_RUN_BUILT=" + root.file("no-build")});
    ASSERT_TRUE(run);
    const std::string says =
        c.refused ? "run: the demo's folder " + home + " is too deep: its bus socket would be " +
                        std::to_string(c.socket_bytes) +
                        " bytes long, and dbus-daemon takes 99 at most; move the checkout to a "
                        "shorter path, or set QM_RUN_HOME to a shorter folder"
                  : "run: the demo backend ended before it was ready; its output is above";
    EXPECT_EQ(run->status.code, 1) << run->out << run->err;
    EXPECT_TRUE(run->err.ends_with(says + "\n")) << run->err;
    EXPECT_EQ(run->out, "");
    // Refused, that line is all the run says, and the folder is never made.
    EXPECT_EQ(run->err == says + "\n", c.refused) << run->err;
    EXPECT_EQ(fs::exists(home), !c.refused);
  }
}

// The demo's keyring daemon takes its bus name before the command runs on the demo's bus, which
// then finds the Secret Service there (a command run earlier would have the bus start a second,
// locked keyring); a daemon that never takes it ends the session after the time given, saying
// so, and the command never runs.
TEST(RunScript, TheDemoSessionRunsOnlyOnceItsKeyringTookItsBusName) {
  struct Case {
    const char* name;
    std::string daemon;  // the gnome-keyring-daemon on the PATH, or empty for the real one
    int code;
    std::string says;  // the start of the session's last line of errors, or empty for none
  };
  const Case cases[] = {
      {"the real daemon", "", 0, ""},
      // Reads the password and ends without a bus name.
      {"a daemon that never takes it", "#!/bin/sh\ncat >/dev/null\n", 1,
       "with-demo-keyring: the demo keyring daemon did not take its bus name "
       "(org.freedesktop.secrets) within 2 s; the demo does not start without it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root("demo-keyring");
    fs::create_directories(root / "run");
    fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
    std::string path = platform::process_environment().get("PATH").value_or("");
    if (!c.daemon.empty()) {
      write_test_file(root / "bin" / "gnome-keyring-daemon", c.daemon);
      fs::permissions(root / "bin" / "gnome-keyring-daemon", fs::perms::owner_all);
      path = (root / "bin").string() + ":" + path;
    }
    platform::SpawnRequest request;
    request.program = std::string(std::getenv("QM_SOURCE_DIR")) + "/scripts/with-demo-keyring";
    // What the command finds: whether the Secret Service's name has an owner.
    request.argv = {request.program,
                    "gdbus",
                    "call",
                    "--session",
                    "--dest",
                    "org.freedesktop.DBus",
                    "--object-path",
                    "/org/freedesktop/DBus",
                    "--method",
                    "org.freedesktop.DBus.NameHasOwner",
                    "org.freedesktop.secrets"};
    for (const std::string& entry :
         environment_with({"XDG_RUNTIME_DIR=" + (root / "run").string(),
                           "XDG_DATA_HOME=" + (root / "data").string(), "QM_DEMO_KEYRING_SECONDS=2",
                           "PATH=" + path})) {
      if (!entry.starts_with("PATH=")) request.env.push_back(entry);
    }
    request.env.push_back("PATH=" + path);
    request.out = platform::Stdio::pipe();
    request.err = platform::Stdio::pipe();
    const auto start = std::chrono::steady_clock::now();
    const auto session = run_to_end(request);
    const auto took = std::chrono::steady_clock::now() - start;
    // The keyring daemon ends with the session's bus, before the folder goes.
    EXPECT_TRUE(wait_until(
        [&] { return processes_with("XDG_RUNTIME_DIR=" + (root / "run").string()).empty(); },
        kPatience, 20ms));
    ASSERT_TRUE(session);
    EXPECT_EQ(session->status.code, c.code) << session->out << session->err;
    if (c.says.empty()) {
      EXPECT_EQ(session->out, "(true,)\n") << session->err;
    } else {
      EXPECT_EQ(session->out, "");
      EXPECT_EQ(lines_starting(session->err, c.says).size(), 1u) << session->err;
      EXPECT_GE(took, 2s);
    }
  }
}

// A demo backend ended by a signal (Ctrl+C, the run's end, a closed terminal) ends cleanly: the
// temporary folder of its certificate authority goes with it.
TEST(DemoRoad, ABackendEndedBySignalRemovesItsTemporaryFolder) {
  struct Case {
    int signal;
    const char* name;
  };
  const Case cases[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
  TempDir root("demo-signals");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path tmp = root / (std::string("tmp-") + c.name);
    fs::create_directories(tmp);
    StartedBackend backend = start_demo_backend(root / "home", tmp, root / "backend.txt");
    ASSERT_NE(backend.output.find("demo backend: ready"), std::string::npos) << backend.output;
    // The folder the signal must not leave behind.
    ASSERT_FALSE(fs::is_empty(tmp));
    ASSERT_EQ(::kill(backend.process.pid, c.signal), 0);
    const std::optional<platform::ExitStatus> status = backend.process.wait(kPatience);
    if (!status) backend.process.kill();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->kind == platform::ExitStatus::Kind::kExited)
        << "ended by " << platform::signal_name(status->code);
    EXPECT_EQ(status->code, 0);
    EXPECT_TRUE(is_empty_folder(tmp));
  }
}

// A second backend on the same folder refuses before it writes anything, naming the one that
// runs; once that one has ended, a backend starts there again.
TEST(DemoRoad, ASecondBackendOnTheSameFolderRefusesAndLeavesItsFilesAlone) {
  TempDir root("demo-backend-lock");
  const fs::path home = root / "home";
  const fs::path tmp = root / "tmp";
  fs::create_directories(tmp);
  StartedBackend first = start_demo_backend(home, tmp, root / "first.txt");
  ASSERT_NE(first.output.find("demo backend: ready"), std::string::npos) << first.output;
  const std::map<fs::path, std::string> files = files_under(home);

  StartedBackend second = start_demo_backend(home, tmp, root / "second.txt");
  const std::optional<platform::ExitStatus> refused = second.process.wait(kPatience);
  if (!refused) second.process.kill();
  ASSERT_TRUE(refused) << second.output;
  EXPECT_EQ(refused->code, 3);
  EXPECT_EQ(second.output, "qm-demo-backend: another demo backend (process " +
                               std::to_string(first.process.pid) + ") already runs on " +
                               home.string() +
                               " and keeps its accounts and devices there; end it first\n");
  EXPECT_TRUE(files_under(home) == files);
  EXPECT_TRUE(still_runs(first.process));

  ASSERT_EQ(::kill(first.process.pid, SIGTERM), 0);
  ASSERT_TRUE(first.process.wait(kPatience));
  StartedBackend third = start_demo_backend(home, tmp, root / "third.txt");
  EXPECT_NE(third.output.find("demo backend: ready"), std::string::npos) << third.output;
}

// Two scripts/run started at once on one folder: one starts the demo; the other starts no
// backend and no launcher of its own, waits for the first one's launcher, hands over to it
// (which brings its window forward) and prints the account and the alpha key of the backend
// that launcher talks to. Ctrl+C then ends the demo and leaves nothing outside its folder.
TEST(DemoRoad, TwoRunsAtOnceShareOneBackendAndOneLauncher) {
  TempDir root("demo-twice");
  const fs::path home = root / "run-home";
  const fs::path tmp = root / "tmp";
  fs::create_directories(tmp);
  fs::create_directories(root / "home");
  const std::vector<std::string> env = environment_with(
      {"QM_RUN_HOME=" + home.string(), "QM_RUN_BUILT=" + std::string(QM_BUILD_FOLDER),
       "HOME=" + (root / "home").string(), "TMPDIR=" + tmp.string()});
  std::array<LauncherProcess, 2> runs;
  // Whatever a failed check leaves running ends with the test, before its folder goes.
  struct EndRuns {
    std::array<LauncherProcess, 2>& runs;
    const fs::path& home;
    ~EndRuns() {
      for (LauncherProcess& run : runs) {
        if (run.pid < 0 || process_id_of(run.process.handle()).value_or(-1) < 0) continue;
        (void)platform::kill_process_group(run.pid);
        run.kill();
      }
      end_processes_with(demo_entry(home));
    }
  } end_runs{runs, home};
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const fs::path out = root / ("run-" + std::to_string(i) + ".txt");
    runs[i] = start_process({run_script()}, env, out, out, /*own_group=*/true);
    ASSERT_GE(runs[i].pid, 0);
  }
  const auto ends_first = [&]() -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < runs.size(); ++i) {
      if (!still_runs(runs[i])) return i;
    }
    return std::nullopt;
  };
  const bool one_ended = wait_until([&] { return ends_first().has_value(); }, kPatience, 100ms);
  const std::size_t second = ends_first().value_or(1);
  LauncherProcess& first = runs[1 - second];
  const std::string first_out = read_test_file(first.out);
  const std::string second_out = read_test_file(runs[second].out);
  std::cout << "the demo's run:\n" << first_out << "the second run:\n" << second_out;
  const std::string log = read_test_file(home / "demo-backend.log");

  EXPECT_TRUE(one_ended);
  const std::optional<platform::ExitStatus> second_status = runs[second].wait(0s);
  ASSERT_TRUE(second_status);
  EXPECT_EQ(second_status->code, 0);
  EXPECT_TRUE(still_runs(first));
  EXPECT_EQ(lines_starting(second_out,
                           "run: the demo already runs; the launcher's window was "
                           "brought forward")
                .size(),
            1u);
  // What the person at the second terminal needs, from the backend the launcher talks to.
  const std::vector<std::string> account = lines_starting(log, "demo backend: demo account: ");
  const std::vector<std::string> key = lines_starting(log, "demo backend: alpha key ");
  ASSERT_EQ(account.size(), 1u) << log;
  ASSERT_EQ(key.size(), 1u) << log;
  EXPECT_EQ(lines_starting(second_out, "demo backend: demo account: "), account);
  EXPECT_EQ(lines_starting(second_out, "demo backend: alpha key "), key);

  // One backend, whose port the launcher's configuration still names, and one launcher.
  EXPECT_EQ(backends_on(home), 1);
  EXPECT_EQ(lines_starting(log, "demo backend: ready").size(), 1u) << log;
  std::smatch port;
  ASSERT_TRUE(std::regex_search(log, port, std::regex("listening on https://localhost:(\\d+)/")));
  const std::string config = read_test_file(home / "launcher-config.json");
  EXPECT_NE(config.find("\"backend.test:443:127.0.0.1:" + port[1].str() + "\""), std::string::npos)
      << config;
  auto instance = platform::probe_lock(
      (home / "runtime" / "ru.quelmarin.launcher.demo" / "instance.lock").string());
  EXPECT_TRUE(!instance && instance.error().busy);

  // Ctrl+C in the first terminal: the demo ends, its backend cleanly, and frees the folder for
  // the next run.
  ASSERT_EQ(::kill(-first.pid, SIGINT), 0);
  EXPECT_TRUE(platform::wait_for_exit(first.process, kPatience).value_or(false));
  EXPECT_TRUE(wait_until([&] { return backends_on(home) == 0; }, kPatience, 100ms));
  (void)platform::kill_process_group(first.pid);
  (void)first.wait(kPatience);
  EXPECT_TRUE(wait_until([&] { return processes_of(home).empty(); }, kPatience, 100ms))
      << names_of(processes_of(home));
  EXPECT_TRUE(is_empty_folder(tmp));
  EXPECT_TRUE(is_empty_folder(root / "home"));
  EXPECT_TRUE(is_empty_folder(home / "tmp"));
  EXPECT_TRUE(platform::probe_lock((home / "run.lock").string()).has_value());
}

// scripts/run started as a person starts it in a terminal, in a folder of its own, once its
// launcher shows its window (its web process runs).
class StartedRun {
 public:
  explicit StartedRun(const std::string& label) : root_(label) {
    fs::create_directories(tmp());
    fs::create_directories(root_ / "home");
  }
  StartedRun(const StartedRun&) = delete;
  StartedRun& operator=(const StartedRun&) = delete;
  // Whatever a failed check leaves running ends with the test, before its folder goes.
  ~StartedRun() {
    for (LauncherProcess& run : runs_) {
      run.end();
      (void)platform::kill_process_group(run.pid);
    }
    end_processes_with(demo_entry(home()));
  }

  fs::path home() const { return root_ / "run-home"; }
  fs::path tmp() const { return root_ / "tmp"; }

  // Starts scripts/run in a process group of its own (as a terminal's shell does), in the test's
  // session (its bus the desktop's) unless `desktop_bus` is false; returns it once it has started
  // its launcher and that launcher's web process runs, or once it has ended.
  LauncherProcess& start(bool desktop_bus = true) {
    std::vector<std::string> env = environment_with(
        {"QM_RUN_HOME=" + home().string(), "QM_RUN_BUILT=" + std::string(QM_BUILD_FOLDER),
         "HOME=" + (root_ / "home").string(), "TMPDIR=" + tmp().string()});
    if (!desktop_bus) {
      std::erase_if(env, [](const std::string& entry) {
        return entry.starts_with("DBUS_SESSION_BUS_ADDRESS=");
      });
    }
    const fs::path out = root_ / ("run-" + std::to_string(runs_.size()) + ".txt");
    runs_.push_back(start_process({run_script()}, env, out, out, /*own_group=*/true));
    LauncherProcess& run = runs_.back();
    wait_until(
        [&] {
          return !still_runs(run) ||
                 (read_test_file(out).find("run: starting the ") != std::string::npos &&
                  instance_lock_held(home()) &&
                  count_named(processes_of(home()), "WebKitWebProces") > 0);
        },
        kPatience, 100ms);
    return run;
  }

 private:
  TempDir root_;
  std::deque<LauncherProcess> runs_;
};

// However a run ends, nothing of the demo stays: not its backend, launcher, web processes,
// private bus or keyring daemon, and no temporary file outside its folder. The demo uses the
// desktop's accessibility bus and starts none; with no desktop session bus, the launcher's window
// has the demo's bus start one (its launcher and a second dbus-daemon), which ends with the demo.
// Ctrl+C signals the terminal's foreground process group; a closed terminal hangs up the same
// group; `kill PID` signals the script alone; the launcher ending (its window closed) ends the
// run.
TEST(DemoRoad, HoweverARunEndsNothingOfTheDemoStays) {
  struct Case {
    const char* name;
    int signal;
    bool to_group;        // the whole process group of the run, or only the process named below
    const char* process;  // "" for scripts/run itself, else the name of the demo's process
    bool desktop_bus = true;
  };
  const Case cases[] = {
      {"Ctrl+C", SIGINT, true, ""},
      {"a closed terminal", SIGHUP, true, ""},
      {"kill of scripts/run", SIGTERM, false, ""},
      {"the launcher's end", SIGTERM, false, "qm-test-launche"},
      {"Ctrl+C with no desktop session bus", SIGINT, true, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartedRun demo("demo-end");
    LauncherProcess& run = demo.start(c.desktop_bus);
    ASSERT_TRUE(still_runs(run)) << read_test_file(run.out);
    const long accessibility_buses = c.desktop_bus ? 0 : 1;
    EXPECT_TRUE(wait_until(
        [&] {
          return count_named(processes_of(demo.home()), "dbus-daemon") == 1 + accessibility_buses;
        },
        kPatience, 100ms));
    const std::vector<DemoProcess> running = processes_of(demo.home());
    std::cout << c.name << ": the demo's processes\n" << names_of(running);
    EXPECT_EQ(count_named(running, "qm-demo-backend"), 1);
    EXPECT_EQ(count_named(running, "at-spi-bus-laun"), accessibility_buses) << names_of(running);

    if (std::string(c.process).empty()) {
      ASSERT_EQ(::kill(c.to_group ? -run.pid : run.pid, c.signal), 0);
    } else {
      for (const DemoProcess& process : running) {
        if (process.name == c.process) {
          ASSERT_EQ(::kill(process.pid, c.signal), 0);
        }
      }
    }
    EXPECT_TRUE(run.wait(kPatience).has_value()) << read_test_file(run.out);
    EXPECT_TRUE(wait_until([&] { return processes_of(demo.home()).empty(); }, kPatience, 100ms))
        << names_of(processes_of(demo.home()));
    EXPECT_TRUE(is_empty_folder(demo.tmp()));
    EXPECT_TRUE(is_empty_folder(demo.home() / "tmp"));
    EXPECT_TRUE(platform::probe_lock((demo.home() / "run.lock").string()).has_value());
    // Nothing on the terminal speaks of the accessibility bus.
    const std::string terminal = read_test_file(run.out);
    for (const char* word : {"accessibility", "a11y", "at-spi"}) {
      EXPECT_EQ(terminal.find(word), std::string::npos) << word << "\n" << terminal;
    }
  }
}

// A launcher left running by a run that could not end it (killed with SIGKILL), whose backend is
// gone, is never handed over to: the next run ends it and starts the demo afresh, with a backend
// the launcher's configuration names.
TEST(DemoRoad, ARunEndsALauncherLeftWithoutItsBackendInsteadOfHandingOver) {
  StartedRun demo("demo-left");
  LauncherProcess& broken = demo.start();
  ASSERT_TRUE(still_runs(broken)) << read_test_file(broken.out);
  ASSERT_EQ(::kill(broken.pid, SIGKILL), 0);
  ASSERT_TRUE(broken.wait(kPatience));
  for (const DemoProcess& process : processes_of(demo.home())) {
    if (process.name == "qm-demo-backend") {
      ASSERT_EQ(::kill(process.pid, SIGTERM), 0);
    }
  }
  ASSERT_TRUE(wait_until([&] { return backends_on(demo.home()) == 0; }, kPatience, 100ms));
  ASSERT_TRUE(instance_lock_held(demo.home()));

  LauncherProcess& next = demo.start();
  const std::string out = read_test_file(next.out);
  std::cout << out;
  ASSERT_TRUE(still_runs(next)) << out;
  EXPECT_EQ(out.find("the demo already runs"), std::string::npos);
  EXPECT_EQ(lines_starting(out, "run: ending what a broken run of the demo left running").size(),
            1u);
  EXPECT_EQ(backends_on(demo.home()), 1);
  EXPECT_TRUE(instance_lock_held(demo.home()));
  EXPECT_EQ(count_named(processes_of(demo.home()), "qm-test-launche"), 1)
      << names_of(processes_of(demo.home()));

  ASSERT_EQ(::kill(-next.pid, SIGINT), 0);
  EXPECT_TRUE(next.wait(kPatience).has_value());
  EXPECT_TRUE(wait_until([&] { return processes_of(demo.home()).empty(); }, kPatience, 100ms))
      << names_of(processes_of(demo.home()));
  EXPECT_TRUE(is_empty_folder(demo.tmp()));
}

}  // namespace
}  // namespace qm::test::demo_run
