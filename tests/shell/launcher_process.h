#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/process.h"

namespace qm::shell_test {

using namespace std::chrono_literals;

// A private home for one launcher run: data, runtime and cache folders, its configuration, its
// page script and the report the script writes to.
class LauncherHome {
 public:
  explicit LauncherHome(const std::string& name);
  ~LauncherHome();

  // Writes config.json; `script` (may be empty) becomes the page's test script.
  void configure(const std::string& script, const std::string& extra_json = "");

  // The page the launcher serves: "fixture" (the small test page) or "app" (the launcher's own).
  std::string page = "fixture";
  std::vector<std::string> environment() const;
  std::string config_argument() const {
    return "--qm-test-config=" + (root / "config.json").string();
  }

  // The report's lines so far.
  std::vector<std::string> report() const;
  // Waits for a report line that begins with `prefix`; returns it.
  std::optional<std::string> wait_for(const std::string& prefix,
                                      std::chrono::milliseconds patience = 30s) const;

  std::filesystem::path root;
};

struct LauncherProcess {
  int pid = -1;
  platform::File process_fd;
  std::filesystem::path out;
  std::filesystem::path err;

  // The exit status, or nothing when it still runs after `patience`.
  std::optional<platform::ExitStatus> wait(std::chrono::milliseconds patience = 30s);
  std::string stdout_text() const;
  std::string stderr_text() const;
  void kill();
};

LauncherProcess start_launcher(const LauncherHome& home, std::vector<std::string> args,
                               std::vector<std::string> extra_env = {});

}  // namespace qm::shell_test
