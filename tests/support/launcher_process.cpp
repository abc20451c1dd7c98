/*
 * Supports tests that run the launcher binary in a home of its own. LauncherHome makes a folder
 * with data, run, cache and home subfolders, writes the config and test script, builds an
 * environment pointing HOME and the XDG variables there, and reads the report file. Processes
 * started with that environment are found later by scanning each /proc environ for the home's
 * XDG_RUNTIME_DIR entry, which lets the destructor end any that outlive the test. start_process
 * spawns a program with its output sent to files, and LauncherProcess waits for, terminates or
 * kills it.
 */
#include "tests/support/launcher_process.h"

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/spawn.h"
#include "tests/support/run_process.h"
#include "tests/support/wait.h"

namespace qm::test {
// Matches the whole entry between NUL separators, and the leading NUL added to the text lets the
// first entry match too. For example, "X=1" does not match a process holding "X=12".
std::vector<int> processes_with(const std::string& entry) {
  const std::string wanted = std::string(1, '\0') + entry + std::string(1, '\0');
  std::vector<int> found;
  std::error_code error;
  for (const auto& folder : std::filesystem::directory_iterator("/proc", error)) {
    const std::string pid = folder.path().filename().string();
    // Only numeric names under /proc are processes.
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string text = read_process_file(pid, "environ");
    if (('\0' + text).find(wanted) != std::string::npos) found.push_back(std::stoi(pid));
  }
  return found;
}

LauncherHome::LauncherHome(const std::string& name) : folder("shell-" + name), root(folder.path()) {
  for (const char* sub : {"data", "run", "cache", "home"}) {
    std::filesystem::create_directories(root / sub);
  }
  // run gets owner-only permissions because it serves as XDG_RUNTIME_DIR.
  std::filesystem::permissions(root / "run", std::filesystem::perms::owner_all);
}

// comm ends with a newline, which is cut off.
std::string process_name(int pid) {
  const std::string comm = read_process_file(std::to_string(pid), "comm");
  return comm.substr(0, comm.find('\n'));
}

// Sends SIGTERM first and, if any process is left after kPatience, SIGKILL, then waits again for
// them to go. The list is rebuilt on each pass, so processes started in the meantime are caught
// too.
void end_processes_with(const std::string& entry) {
  const auto none_left = [&] { return processes_with(entry).empty(); };
  for (const int pid : processes_with(entry)) ::kill(pid, SIGTERM);
  if (wait_until(none_left, kPatience, 20ms)) return;
  for (const int pid : processes_with(entry)) ::kill(pid, SIGKILL);
  (void)wait_until(none_left, kPatience, 20ms);
}

LauncherHome::~LauncherHome() {
  // A moment for those that are ending by themselves, which a signal could cut short.
  if (!wait_for_processes_to_end(10s)) end_processes();
}

// This entry is what marks a process as belonging to this home in processes_with.
std::string LauncherHome::own_entry() const { return "XDG_RUNTIME_DIR=" + (root / "run").string(); }

bool LauncherHome::wait_for_processes_to_end(std::chrono::milliseconds patience) const {
  return wait_until([&] { return processes_with(own_entry()).empty(); }, patience, 20ms);
}

void LauncherHome::end_processes() const { end_processes_with(own_entry()); }

// Replaces every PATIENCE_MS in the script with kPatience in milliseconds. The search resumes
// where the replacement begins, and the digits written there never contain the word.
void LauncherHome::configure(const std::string& script, const std::string& extra_json) {
  std::string text = script;
  const std::string word = "PATIENCE_MS";
  const std::string patience = std::to_string(std::chrono::milliseconds(kPatience).count());
  for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at)) {
    text.replace(at, word.size(), patience);
  }
  // The script file is written even when empty, but the config names it only when the script is
  // non-empty.
  std::ofstream(root / "script.js") << text;
  std::ofstream config(root / "config.json");
  config << "{\"page\":\"" << page
         << "\",\"backend_base\":\"http://127.0.0.1:9/\",\"test_report\":\""
         << (root / "report.txt").string() << "\"";
  // A game session request to a service that answers never runs out.
  config << ",\"game_session_timeout_ms\":" << patience;
  if (!script.empty()) config << ",\"test_script\":\"" << (root / "script.js").string() << "\"";
  // extra_json is spliced in as raw object members, for example "\"a\":1".
  if (!extra_json.empty()) config << "," << extra_json;
  config << "}";
}

std::vector<std::string> LauncherHome::environment() const {
  std::vector<std::string> env;
  for (const std::string& entry : platform::process_environment().entries()) {
    // Drops every inherited XDG_ and HOME entry, so the launcher sees only this home's folders.
    if (entry.starts_with("XDG_") || entry.starts_with("HOME=")) continue;
    env.push_back(entry);
  }
  env.push_back("HOME=" + (root / "home").string());
  env.push_back("XDG_DATA_HOME=" + (root / "data").string());
  env.push_back(own_entry());
  env.push_back("XDG_CACHE_HOME=" + (root / "cache").string());
  return env;
}

std::vector<std::string> LauncherHome::report() const {
  // No report yet is an empty one.
  std::ifstream in(root / "report.txt", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Only newline-ended lines count, so a line still being written is left out until its newline
  // arrives.
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Polls the report every 50ms and returns the first line starting with the prefix, or nullopt once
// patience runs out.
std::optional<std::string> LauncherHome::wait_for(const std::string& prefix,
                                                  std::chrono::milliseconds patience) const {
  std::optional<std::string> found;
  wait_until(
      [&] {
        for (const std::string& line : report()) {
          if (line.starts_with(prefix)) {
            found = line;
            return true;
          }
        }
        return false;
      },
      patience, 50ms);
  return found;
}

// Returns nullopt when the process has not exited within patience or when waiting or reaping
// fails; otherwise it reaps once and returns the exit status.
std::optional<platform::ExitStatus> LauncherProcess::wait(std::chrono::milliseconds patience) {
  OsResult<bool> ended = platform::wait_for_exit(process, patience);
  if (!ended || !*ended) return std::nullopt;
  OsResult<platform::ExitStatus> status = platform::reap_process(process);
  if (!status) return std::nullopt;
  return *status;
}

std::string LauncherProcess::stdout_text() const { return read_test_file(out); }
std::string LauncherProcess::stderr_text() const { return read_test_file(err); }

void LauncherProcess::kill() {
  (void)platform::kill_process(process);
  (void)wait();
}

void LauncherProcess::end(std::chrono::milliseconds patience) {
  // Returns at once when nothing was started or the handle names no process. Otherwise it sends
  // SIGTERM, and calls kill() when the signal fails or the process outlasts patience.
  if (pid < 0 || platform::process_id_of(process.handle()).value_or(-1) < 0) return;
  if (::kill(pid, SIGTERM) != 0 || !wait(patience)) kill();
}

LauncherProcess start_process(std::vector<std::string> argv, std::vector<std::string> env,
                              const std::filesystem::path& out, const std::filesystem::path& err,
                              bool own_group) {
  LauncherProcess process;
  process.out = out;
  process.err = err;
  // Output files are created with mode 0600. Any open or spawn failure returns the process with
  // only its paths filled in.
  auto out_file = platform::File::open_write(out.string(), 0600);
  if (!out_file) return process;
  platform::File err_file;
  if (err != out) {
    auto opened = platform::File::open_write(err.string(), 0600);
    if (!opened) return process;
    err_file = std::move(*opened);
  }

  platform::SpawnRequest request;
  request.program = argv.at(0);
  request.argv = std::move(argv);
  request.env = std::move(env);
  request.in = platform::Stdio::null();
  request.out = platform::Stdio::from(out_file->handle());
  // When err and out are the same path, both streams share the one open file.
  request.err = platform::Stdio::from(err == out ? out_file->handle() : err_file.handle());
  request.new_process_group = own_group;
  OsResult<platform::SpawnedProcess> spawned = platform::spawn(request);
  if (!spawned) return process;
  process.pid = spawned->pid;
  process.process = std::move(spawned->process);
  return process;
}

LauncherProcess start_launcher(const LauncherHome& home, std::vector<std::string> args,
                               std::vector<std::string> extra_env) {
  // A counter across calls gives each launch its own files in the home; for example, the third
  // launch writes out-3.txt and err-3.txt.
  static int serial = 0;
  ++serial;
  std::vector<std::string> argv = {QM_TEST_LAUNCHER};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = home.environment();
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  return start_process(std::move(argv), std::move(env),
                       home.root / ("out-" + std::to_string(serial) + ".txt"),
                       home.root / ("err-" + std::to_string(serial) + ".txt"));
}

}  // namespace qm::test
