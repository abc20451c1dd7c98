// An installer that hangs and leaves a child behind, as a hostile or broken one may. Run as
// "<job>/installer.exe /S /UPDATE /D=<folder>", it writes its process id to
// "<job>/installer-parent", forks a child and then waits until it is ended. The child writes its
// process id to "<job>/installer-child" once it runs, waits until the helper has left
// "<job>/failure.txt" (the rollback is over by then) and only then replaces
// "<folder>/pelvan-server-launcher" the way an installer does, through a sibling renamed over
// it. Both end themselves after the tests' patience, so a broken test never leaves them running.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/wait.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kLifetime = qm::test::kPatience;

void write_by_rename(const fs::path& target, const std::string& bytes) {
  const fs::path temp = target.string() + ".child";
  std::ofstream(temp, std::ios::binary | std::ios::trunc) << bytes;
  fs::rename(temp, target);
}

int run_child(const fs::path& job, const fs::path& folder) {
  write_by_rename(job / "installer-child", std::to_string(::getpid()));
  const auto deadline = std::chrono::steady_clock::now() + kLifetime;
  while (!fs::exists(job / "failure.txt")) {
    if (std::chrono::steady_clock::now() > deadline) return 1;
    std::this_thread::sleep_for(10ms);
  }
  write_by_rename(folder / "pelvan-server-launcher", "written by the installer's child");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder_switch = argc == 4 ? argv[3] : "";
  if (!folder_switch.starts_with("/D=")) return 2;
  const fs::path job = fs::absolute(argv[0]).parent_path();
  const fs::path folder = folder_switch.substr(3);
  write_by_rename(job / "installer-parent", std::to_string(::getpid()));
  const pid_t child = ::fork();
  if (child < 0) return 3;
  if (child == 0) return run_child(job, folder);
  std::this_thread::sleep_for(kLifetime);
  return 4;
}
