/*
 * Finds this process's children and their kernel names in /proc and reaps them with waitid and
 * waitpid. A subreaper can thus wait for a named orphan or for every descendant, and on
 * destruction kill and reap what is left.
 */
#include "tests/support/orphans.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <thread>

#include "tests/support/run_process.h"

namespace qm::test {
namespace {

// "pid (name) state ppid ...": the name and the parent, readable even for a zombie.
struct Stat {
  std::string name;
  int parent = 0;
};

std::optional<Stat> read_stat(const std::string& pid) {
  const std::string text = read_process_file(pid, "stat");
  const auto open = text.find('(');
  // A name may itself hold parentheses, so the last ')' closes it.
  const auto close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return std::nullopt;
  Stat stat;
  stat.name = text.substr(open + 1, close - open - 1);
  char state = 0;
  // close + 2 skips the ')' and the space after it. The state letter is read only to reach the
  // parent id.
  std::istringstream(text.substr(close + 2)) >> state >> stat.parent;
  return stat;
}

platform::ExitStatus status_of(int raw) {
  if (WIFEXITED(raw)) return {platform::ExitStatus::Kind::kExited, WEXITSTATUS(raw)};
  return {platform::ExitStatus::Kind::kSignaled, WTERMSIG(raw)};
}

}  // namespace

AdoptedOrphans::AdoptedOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

AdoptedOrphans::~AdoptedOrphans() {
  // Again until a look finds none: a child killed here hands the children it leaves to us.
  for (bool found = true; found;) {
    found = false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string pid = entry.path().filename().string();
      if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
      const auto stat = read_stat(pid);
      // Only direct children match here. Grandchildren become children once their parent is killed
      // and are found on a later pass.
      if (!stat || stat->parent != ::getpid()) continue;
      ::kill(std::stoi(pid), SIGKILL);
      found = ::waitpid(std::stoi(pid), nullptr, 0) > 0 || found;
    }
  }
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

std::optional<platform::ExitStatus> AdoptedOrphans::wait_for(const std::string& name,
                                                             std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < deadline) {
    siginfo_t info{};
    // WNOWAIT reports an ended child without reaping it, so its stat, still readable as a zombie,
    // gives its name before waitpid removes it.
    if (::waitid(P_ALL, 0, &info, WEXITED | WNOWAIT | WNOHANG) == 0 && info.si_pid != 0) {
      const auto stat = read_stat(std::to_string(info.si_pid));
      int raw = 0;
      ::waitpid(info.si_pid, &raw, 0);
      // A child with another name is reaped and passed over, and the loop looks again at once
      // without sleeping.
      if (stat && stat->name == name) return status_of(raw);
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

bool AdoptedOrphans::wait_for_all(std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (true) {
    siginfo_t info{};
    // waitid fails with ECHILD once no child is left, which counts as success. Any other error
    // counts as failure.
    if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG) != 0) return errno == ECHILD;
    // A child was just reaped, so look again before checking the deadline.
    if (info.si_pid != 0) continue;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace qm::test
