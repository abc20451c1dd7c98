/*
 * Gives each launcher run an isolated home and drives the launcher as a child process.
 * LauncherHome creates temporary folders and writes config.json and the page script. It builds an
 * environment that points HOME and the XDG variables into those folders, and it polls the report
 * file the script writes. start_launcher spawns QM_TEST_LAUNCHER with that environment and sends
 * stdout and stderr into numbered files under the home root; LauncherProcess then waits on, reaps
 * or kills the child through its process descriptor. Call configure before start_launcher, and
 * keep the home alive while the process and its output are in use, because the destructor deletes
 * root.
 */
#include "launcher_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "platform/environment.h"
#include "platform/spawn.h"

namespace qm::shell_test {
namespace {

// Returns the file's bytes unchanged; a file that cannot be opened leaves the stream failed and
// yields an empty string.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

LauncherHome::LauncherHome(const std::string& name) {
  // The process id in the folder name keeps concurrent test binaries apart; within one process the
  // same name maps to the same folder.
  root = std::filesystem::temp_directory_path() /
         ("qm-shell-" + name + "-" + std::to_string(::getpid()));
  // Clears whatever an earlier home with the same name and pid left behind, so each run starts
  // from empty folders.
  std::filesystem::remove_all(root);
  for (const char* folder : {"data", "run", "cache", "home"}) {
    std::filesystem::create_directories(root / folder);
  }
  // Restricts the runtime folder to its owner, as the XDG base directory convention requires of
  // XDG_RUNTIME_DIR.
  std::filesystem::permissions(root / "run", std::filesystem::perms::owner_all);
}

LauncherHome::~LauncherHome() {
  // Uses the error_code overload so a failed cleanup cannot throw from a destructor.
  std::error_code error;
  std::filesystem::remove_all(root, error);
}

void LauncherHome::configure(const std::string& script, const std::string& extra_json) {
  std::ofstream(root / "script.js") << script;
  std::ofstream config(root / "config.json");
  config << "{\"page\":\"" << page
         << "\",\"backend_base\":\"http://127.0.0.1:9/\",\"test_report\":\""
         << (root / "report.txt").string() << "\"";
  // script.js is written even when empty, but the config only names it when there is a script.
  if (!script.empty()) config << ",\"test_script\":\"" << (root / "script.js").string() << "\"";
  // extra_json is spliced in raw after a comma, so it must be one or more complete JSON members.
  if (!extra_json.empty()) config << "," << extra_json;
  config << "}";
}

std::vector<std::string> LauncherHome::environment() const {
  std::vector<std::string> env;
  for (const std::string& entry : platform::process_environment().entries()) {
    // Drops inherited HOME and XDG_* entries so the values appended below are the only ones the
    // child sees.
    if (entry.starts_with("XDG_") || entry.starts_with("HOME=")) continue;
    env.push_back(entry);
  }
  env.push_back("HOME=" + (root / "home").string());
  env.push_back("XDG_DATA_HOME=" + (root / "data").string());
  env.push_back("XDG_RUNTIME_DIR=" + (root / "run").string());
  env.push_back("XDG_CACHE_HOME=" + (root / "cache").string());
  return env;
}

std::vector<std::string> LauncherHome::report() const {
  std::vector<std::string> lines;
  // Rereads the file on every call; before the script writes anything, the missing file yields an
  // empty vector.
  std::ifstream in(root / "report.txt");
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::optional<std::string> LauncherHome::wait_for(const std::string& prefix,
                                                  std::chrono::milliseconds patience) const {
  // Scans once before checking the deadline, so even zero patience reads the report once; an
  // overrun can reach one 50 ms sleep.
  auto deadline = std::chrono::steady_clock::now() + patience;
  while (true) {
    for (const std::string& line : report()) {
      if (line.starts_with(prefix)) return line;
    }
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(50ms);
  }
}

std::optional<platform::ExitStatus> LauncherProcess::wait(std::chrono::milliseconds patience) {
  Result<bool> ended = platform::wait_for_exit(process_fd.fd(), patience);
  // Returns nothing both on a wait error and on timeout, and leaves the child unreaped.
  if (!ended || !*ended) return std::nullopt;
  Result<platform::ExitStatus> status = platform::reap_process(process_fd.fd());
  if (!status) return std::nullopt;
  return *status;
}

std::string LauncherProcess::stdout_text() const { return read_text(out); }
std::string LauncherProcess::stderr_text() const { return read_text(err); }

// Errors are ignored; the following wait reaps the child if it dies within 10 s.
void LauncherProcess::kill() {
  (void)platform::kill_process(process_fd.fd());
  (void)wait(10s);
}

LauncherProcess start_launcher(const LauncherHome& home, std::vector<std::string> args,
                               std::vector<std::string> extra_env) {
  // The counter gives every launch in this process its own output files, for example out-1.txt and
  // then out-2.txt in the same home.
  static int serial = 0;
  ++serial;
  LauncherProcess process;
  process.out = home.root / ("out-" + std::to_string(serial) + ".txt");
  process.err = home.root / ("err-" + std::to_string(serial) + ".txt");
  // The parent's descriptors close when out and err leave scope at return.
  platform::File out(::open(process.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  platform::File err(::open(process.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));

  platform::SpawnRequest request;
  request.program = QM_TEST_LAUNCHER;
  request.argv = {QM_TEST_LAUNCHER};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.env = home.environment();
  request.env.insert(request.env.end(), extra_env.begin(), extra_env.end());
  request.in = platform::Stdio::null();
  request.out = platform::Stdio::from_fd(out.fd());
  request.err = platform::Stdio::from_fd(err.fd());
  Result<platform::SpawnedProcess> spawned = platform::spawn(request);
  // On spawn failure the result keeps pid -1 and an empty process_fd, which callers detect with
  // pid > 0.
  if (!spawned) return process;
  process.pid = spawned->pid;
  process.process_fd = std::move(spawned->process_fd);
  return process;
}

}  // namespace qm::shell_test
