#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace qm::test {

using namespace std::chrono_literals;

// A private home for one run of the test launcher, in a fresh temporary folder named after
// `name`: data, runtime and cache folders, its configuration, its page script and the report the
// script writes to.
class LauncherHome {
 public:
  explicit LauncherHome(const std::string& name);
  // Waits for every process started in this home (the launcher's web processes outlive it for a
  // moment, a demo backend or keyring daemon may still run) to end, asking and then forcing those
  // that stay, before the folder is removed: none may write into it after.
  ~LauncherHome();
  LauncherHome(const LauncherHome&) = delete;
  LauncherHome& operator=(const LauncherHome&) = delete;

  // Writes config.json; `script` (may be empty) becomes the page's test script, with every
  // PATIENCE_MS in it replaced by kPatience in milliseconds: a page waits for what must happen as
  // long as the test does.
  void configure(const std::string& script, const std::string& extra_json = "");

  // The environment entry every process started in this home carries, and it alone.
  std::string own_entry() const;
  // Waits for every process started in this home to end by itself (a launcher's web processes
  // outlive it, and write its folder until they end); false if one still runs after `patience`.
  bool wait_for_processes_to_end(std::chrono::milliseconds patience = kPatience) const;
  // Ends every process started in this home (see end_processes_with).
  void end_processes() const;

  // The page the launcher serves: "fixture" (the small test page) or "app" (the launcher's own).
  std::string page = "fixture";
  std::vector<std::string> environment() const;
  std::string config_argument() const {
    return "--qm-test-config=" + (root / "config.json").string();
  }

  // The report's whole lines so far (a line still being written is left for the next read).
  std::vector<std::string> report() const;
  // Waits for a report line that begins with `prefix`; returns it.
  std::optional<std::string> wait_for(const std::string& prefix,
                                      std::chrono::milliseconds patience = kPatience) const;

  TempDir folder;
  std::filesystem::path root;
};

// The processes whose environment holds `entry` ("NAME=value"), wherever they went (a process
// that left its starter's group or session too); a zombie's environment reads empty, so one that
// has ended is not among them.
std::vector<int> processes_with(const std::string& entry);

// The kernel's name of process `pid` (the first 15 bytes of its program's file name); empty when
// there is no such process.
std::string process_name(int pid);

// Asks every process whose environment holds `entry` to end (SIGTERM), kills those that have not
// within kPatience, and returns once none is left (or they outlast kPatience once more).
void end_processes_with(const std::string& entry);

// A process a test started, with the files its output goes to.
struct LauncherProcess {
  int pid = -1;
  platform::ProcessHandle process;
  std::filesystem::path out;
  std::filesystem::path err;

  // The exit status, or nothing when it still runs after `patience`.
  std::optional<platform::ExitStatus> wait(std::chrono::milliseconds patience = kPatience);
  std::string stdout_text() const;
  std::string stderr_text() const;
  void kill();
  // Asks the process to end (SIGTERM) and waits for it, so that one which removes its temporary
  // files when it ends leaves none behind; kills it when it has not ended within `patience`.
  void end(std::chrono::milliseconds patience = kPatience);
};

// Starts `argv` (its first element names the program) with `env` and nothing on its standard
// input, its standard output written to `out` and its errors to `err` (which may name the same
// file); pid stays -1 when it cannot start. With `own_group` it leads a process group of its own
// (whose id is its pid), so a test can signal it and everything it starts, as Ctrl+C would.
LauncherProcess start_process(std::vector<std::string> argv, std::vector<std::string> env,
                              const std::filesystem::path& out, const std::filesystem::path& err,
                              bool own_group = false);

// Starts the test launcher in `home` with `args`, its output and errors to files of their own.
LauncherProcess start_launcher(const LauncherHome& home, std::vector<std::string> args,
                               std::vector<std::string> extra_env = {});

}  // namespace qm::test
