// The hand-over between real processes, without a display: the test launcher (as the old
// version) checks, downloads and installs; its helper copy waits for it, runs the installer and
// starts the new launcher, which confirms or not; every case ends with one whole launcher.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "platform/environment.h"
#include "platform/process.h"
#include "platform/spawn.h"
#include "self_update/messages.h"
#include "tests/support/self_update/fake_update_backend.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

#ifdef QM_TEST_INSTALLER
namespace qm::self_update {
namespace {

namespace fs = std::filesystem;
namespace msg = messages;
using namespace std::chrono_literals;
using test::read_test_file;
using test::write_test_file;

// The name the kernel keeps for a process (its first 15 bytes), readable even for a zombie.
std::string process_name(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto open = stat.find('(');
  const auto close = stat.rfind(')');
  return open == std::string::npos ? "" : stat.substr(open + 1, close - open - 1);
}

class Handover : public ::testing::Test {
 protected:
  Handover() : base_(fs::canonical(temp_.path())) {
    // Orphans of the launchers (the helper, the launcher it starts) become our children, so the
    // test can wait for them and end them.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    fs::create_directories(base_ / "share");
    fs::create_directories(base_ / "home");
    target_ = base_ / "opt" / "quelmarin-launcher" / "pelvan-server-launcher";
    fs::create_directories(target_.parent_path());
    fs::copy_file(QM_TEST_LAUNCHER, target_);
    old_bytes_ = read_test_file(target_);
  }

  ~Handover() override {
    // End whatever of ours still runs (a restored or newly started launcher), by pid.
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream in(entry.path() / "stat");
      std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const auto close = stat.rfind(')');
      if (close == std::string::npos) continue;
      int parent = 0;
      char state = 0;
      std::istringstream(stat.substr(close + 2)) >> state >> parent;
      if (parent == ::getpid()) {
        ::kill(std::stoi(name), SIGKILL);
        ::waitpid(std::stoi(name), nullptr, 0);
      }
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  }

  void configure(const std::string& extra = "") {
    const Config& c = backend_.config();
    std::ofstream(base_ / "config.json")
        << "{\"backend_base\":\"" << c.backend_base << "\",\"ca_file\":\"" << c.ca_file
        << "\",\"release_public_key\":\"" << c.release_public_key
        << "\",\"version\":\"0.1.23\",\"self_update_headless\":true,\"test_report\":\""
        << (base_ / "report.txt").string()
        << "\",\"update_parent_wait_ms\":10000,\"update_confirm_wait_ms\":4000" << extra << "}";
  }

  void offer(const std::string& installer) {
    backend_.serve_installer("0.1.24", installer);
    backend_.publish(backend_.manifest("0.1.24", 6, installer));
  }

  // An installer made of a script: it checks the helper's arguments and runs `body` with the
  // install folder in $D.
  std::string script_installer(const std::string& body) {
    return "#!/bin/sh\n[ $# -eq 3 ] && [ \"$1\" = /S ] && [ \"$2\" = /UPDATE ] || exit 2\n"
           "D=${3#/D=}\nprintf '%s\\n' \"$@\" > '" +
           (base_ / "installer-args").string() + "'\n" + body + "\n";
  }
  std::string installing(const fs::path& launcher) {
    return script_installer("cp '" + launcher.string() +
                            "' \"$D/.new\" && chmod 755 \"$D/.new\" && "
                            "mv -f \"$D/.new\" \"$D/pelvan-server-launcher\"");
  }

  std::vector<std::string> environment() const {
    std::vector<std::string> env;
    for (const std::string& entry : platform::process_environment().entries()) {
      if (entry.starts_with("XDG_") || entry.starts_with("HOME=") ||
          entry.starts_with("QM_TEST_CONFIG=") || entry.starts_with("DISPLAY=")) {
        continue;
      }
      env.push_back(entry);
    }
    env.push_back("HOME=" + (base_ / "home").string());
    env.push_back("XDG_DATA_HOME=" + (base_ / "share").string());
    env.push_back("QM_TEST_CONFIG=" + (base_ / "config.json").string());
    return env;
  }

  // Runs the old launcher's install and waits for the helper to end; its exit status.
  std::optional<platform::ExitStatus> install_and_wait_for_helper() {
    platform::SpawnRequest request;
    request.program = target_.string();
    request.argv = {target_.string(), "--qm-test-install"};
    request.env = environment();
    auto old = platform::spawn(request);
    EXPECT_TRUE(old);
    if (!old) return std::nullopt;
    EXPECT_TRUE(platform::wait_for_exit(old->process_fd.fd(), 60s).value_or(false));
    auto status = platform::reap_process(old->process_fd.fd());
    EXPECT_TRUE(status && status->code == 0 && status->kind == platform::ExitStatus::Kind::kExited)
        << read_lines();
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      siginfo_t info{};
      if (::waitid(P_ALL, 0, &info, WEXITED | WNOWAIT | WNOHANG) == 0 && info.si_pid != 0) {
        const std::string name = process_name(info.si_pid);
        int raw = 0;
        ::waitpid(info.si_pid, &raw, 0);
        if (name == "helper.exe") {
          return WIFEXITED(raw)
                     ? platform::ExitStatus{platform::ExitStatus::Kind::kExited, WEXITSTATUS(raw)}
                     : platform::ExitStatus{platform::ExitStatus::Kind::kSignaled, WTERMSIG(raw)};
        }
        continue;
      }
      std::this_thread::sleep_for(20ms);
    }
    ADD_FAILURE() << "the helper did not end";
    return std::nullopt;
  }

  fs::path job_folder() const {
    for (const auto& entry :
         fs::directory_iterator(base_ / "share" / "QUELMARIN Launcher Updater")) {
      if (entry.path().filename().string().starts_with("job-")) return entry.path();
    }
    return {};
  }
  std::string read_lines() const {
    return fs::exists(base_ / "report.txt") ? read_test_file(base_ / "report.txt") : "";
  }
  bool reported(const std::string& line) const {
    return test::wait_until([&] { return read_lines().find(line + "\n") != std::string::npos; },
                            20s);
  }

  test::TempDir temp_;
  fs::path base_;
  fs::path target_;
  std::string old_bytes_;
  test::FakeUpdateBackend backend_;
};

TEST_F(Handover, RealInstallerPutsTheNewVersionInPlaceAndItConfirms) {
  configure();
  offer(read_test_file(QM_TEST_INSTALLER));
  const auto helper = install_and_wait_for_helper();
  ASSERT_TRUE(helper);
  EXPECT_EQ(*helper, (platform::ExitStatus{platform::ExitStatus::Kind::kExited, 0}));
  const fs::path job = job_folder();
  EXPECT_EQ(read_test_file(target_), read_test_file(QM_TEST_LAUNCHER_NEXT));
  EXPECT_EQ(read_test_file(job / "ready"), "0.1.24");
  EXPECT_FALSE(fs::exists(job / "failure.txt")) << read_test_file(job / "failure.txt");
  EXPECT_EQ(read_test_file(base_ / "share" / "QUELMARIN Launcher Updater" / "receipt.json"),
            R"({"sequence":6,"version":"0.1.24"})");
  EXPECT_EQ(read_test_file(job / "previous.exe"), old_bytes_);
  EXPECT_TRUE(reported("ready ok"));
  // The installer's own work never reaches the data root or the updater folder.
  EXPECT_FALSE(fs::exists(base_ / "share" / "Quelmarin" / "pelvan-server-launcher"));
}

TEST_F(Handover, EveryFailureAfterTheInstallerStartedRollsBack) {
  const fs::path stand_in = base_ / "never-confirms";
  write_test_file(stand_in, "#!/bin/sh\nexec sleep 60\n");
  struct Case {
    std::string installer;
    std::string extra_config;
    std::string_view reason;
  };
  const std::vector<Case> cases = {
      {script_installer("exit 1"), "", msg::kInstallerFailed},
      {script_installer("exec sleep 60"), ",\"update_installer_wait_ms\":1500",
       msg::kInstallerFailed},
      {installing(stand_in), ",\"update_confirm_wait_ms\":1500", msg::kNewVersionNotConfirmed},
      {installing(QM_TEST_LAUNCHER), "", msg::kNewVersionNotConfirmed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.installer);
    fs::remove_all(base_ / "share");
    fs::create_directories(base_ / "share");
    fs::remove(base_ / "report.txt");
    fs::copy_file(QM_TEST_LAUNCHER, target_, fs::copy_options::overwrite_existing);
    configure(c.extra_config);
    offer(c.installer);
    const auto helper = install_and_wait_for_helper();
    ASSERT_TRUE(helper);
    EXPECT_EQ(helper->code, 0);
    const fs::path job = job_folder();
    EXPECT_EQ(read_test_file(job / "failure.txt"),
              std::string(c.reason) + std::string(msg::kRestoredSuffix));
    EXPECT_EQ(read_test_file(target_), old_bytes_);
    EXPECT_FALSE(fs::exists(job / "ready"));
    EXPECT_TRUE(reported("started 0.1.23")) << read_lines();
    EXPECT_EQ(read_test_file(base_ / "installer-args"),
              "/S\n/UPDATE\n/D=" + target_.parent_path().string() + "\n");
  }
  // The launcher of another version said why it did not confirm.
  EXPECT_TRUE(reported("ready " + std::string(msg::kVersionMismatch)));
}

}  // namespace
}  // namespace qm::self_update
#endif
