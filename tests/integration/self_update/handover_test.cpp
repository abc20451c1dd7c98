// The hand-over between real processes, without a display: the test launcher (as the old
// version) checks, downloads and installs; its helper copy waits for it, runs the installer and
// starts the new launcher, which confirms or not; every case ends with one whole launcher.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "game/lock.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "platform/spawn.h"
#include "self_update/check.h"
#include "self_update/download.h"
#include "self_update/install.h"
#include "self_update/messages.h"
#include "tests/support/gated_child.h"
#include "tests/support/orphans.h"
#include "tests/support/run_process.h"
#include "tests/support/self_update/fake_update_backend.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

#ifdef QM_TEST_INSTALLER
namespace qm::self_update {
namespace {

namespace fs = std::filesystem;
namespace msg = messages;
using test::kPatience;
using test::read_test_file;
using test::write_test_file;

class Handover : public ::testing::Test {
 protected:
  Handover() : base_(fs::canonical(temp_.path())) {
    fs::create_directories(base_ / "share");
    fs::create_directories(base_ / "home");
    target_ = base_ / "opt" / "quelmarin-launcher" / "pelvan-server-launcher";
    fs::create_directories(target_.parent_path());
    fs::copy_file(QM_TEST_LAUNCHER, target_);
    old_bytes_ = read_test_file(target_);
  }

  // The helper's waits for the old launcher and the new one's confirmation are the patience
  // bound; a limit in `extra` replaces the one before it (of a repeated key the last counts).
  void configure(const std::string& extra = "") {
    const Config& c = backend_.config();
    const auto patience = std::chrono::milliseconds(kPatience).count();
    std::ofstream(base_ / "config.json")
        << "{\"backend_base\":\"" << c.backend_base << "\",\"ca_file\":\"" << c.ca_file
        << "\",\"release_public_key\":\"" << c.release_public_key
        << "\",\"version\":\"0.1.23\",\"self_update_headless\":true,\"test_report\":\""
        << (base_ / "report.txt").string() << "\",\"update_parent_wait_ms\":" << patience
        << ",\"update_confirm_wait_ms\":" << patience << extra << "}";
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

  // Runs the old launcher's install to its end, which leaves the helper running; false when it
  // did not end well.
  bool install() {
    platform::SpawnRequest request;
    request.program = target_.string();
    request.argv = {target_.string(), "--qm-test-install"};
    request.env = environment();
    auto old = platform::spawn(request);
    EXPECT_TRUE(old);
    if (!old) return false;
    EXPECT_TRUE(platform::wait_for_exit(old->process, kPatience).value_or(false));
    auto status = platform::reap_process(old->process);
    const bool ended_well =
        status && status->code == 0 && status->kind == platform::ExitStatus::Kind::kExited;
    EXPECT_TRUE(ended_well) << read_lines();
    return ended_well;
  }
  // Waits for the helper to end; its exit status.
  std::optional<platform::ExitStatus> wait_for_helper() {
    auto helper = orphans_.wait_for("helper.exe", kPatience);
    EXPECT_TRUE(helper) << "the helper did not end";
    return helper;
  }
  std::optional<platform::ExitStatus> install_and_wait_for_helper() {
    if (!install()) return std::nullopt;
    return wait_for_helper();
  }

  // Makes a job as the install does, from the old launcher at its install path; returns it.
  fs::path make_job(std::uint32_t parent) {
    platform::MapEnvironment env;
    env.set("XDG_DATA_HOME", (base_ / "share").string());
    Config config = backend_.config();
    Runtime runtime;
    EXPECT_TRUE(launcher_update_check(runtime, config, env));
    EXPECT_TRUE(launcher_update_download(runtime, config, env));
    InstallHost host{[&]() -> Result<std::string> { return target_.string(); }, parent,
                     [](const fs::path&) -> Result<void> { return {}; }, [](int) {}};
    EXPECT_TRUE(launcher_update_install(runtime, config, env, host));
    return runtime.fields.get().job_folder.value_or(fs::path());
  }
  // Runs a helper copy to its end; what it left in "failure.txt".
  std::string run_helper(const fs::path& helper) {
    platform::SpawnRequest request;
    request.program = helper.string();
    request.argv = {helper.string(), "--quelmarin-self-update-helper"};
    request.env = environment();
    auto spawned = platform::spawn(request);
    EXPECT_TRUE(spawned);
    if (!spawned) return "(not started)";
    EXPECT_TRUE(platform::wait_for_exit(spawned->process, kPatience).value_or(false));
    auto status = platform::reap_process(spawned->process);
    EXPECT_TRUE(status && status->code == 0 && status->kind == platform::ExitStatus::Kind::kExited);
    return fs::exists(helper.parent_path() / "failure.txt")
               ? read_test_file(helper.parent_path() / "failure.txt")
               : std::string("(no failure.txt)");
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
                            kPatience);
  }

  test::TempDir temp_;
  // The helper and the launchers it starts become ours once their parent ends. Declared after the
  // folder, so that whatever still runs is ended before the folder is removed.
  test::AdoptedOrphans orphans_;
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
    // Whether the installer has surely written its arguments by its end: the hung one may be
    // ended by the helper's limit before it ran at all.
    bool wrote_arguments;
  };
  const std::vector<Case> cases = {
      {script_installer("exit 1"), "", msg::kInstallerFailed, true},
      {script_installer("exec sleep 60"), ",\"update_installer_wait_ms\":1500",
       msg::kInstallerFailed, false},
      {installing(stand_in), ",\"update_confirm_wait_ms\":1500", msg::kNewVersionNotConfirmed,
       true},
      {installing(QM_TEST_LAUNCHER), "", msg::kNewVersionNotConfirmed, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.installer);
    fs::remove_all(base_ / "share");
    fs::create_directories(base_ / "share");
    fs::remove(base_ / "report.txt");
    fs::remove(base_ / "installer-args");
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
    // The restored launcher runs from the file the next case replaces.
    EXPECT_TRUE(orphans_.wait_for_all(kPatience)) << "the restored launcher did not end";
    if (c.wrote_arguments) {
      ASSERT_TRUE(fs::exists(base_ / "installer-args")) << "the installer wrote no arguments";
      EXPECT_EQ(read_test_file(base_ / "installer-args"),
                "/S\n/UPDATE\n/D=" + target_.parent_path().string() + "\n");
    }
  }
  // The launcher of another version said why it did not confirm.
  EXPECT_TRUE(reported("ready " + std::string(msg::kVersionMismatch)));
}

// Whether the process is gone or has ended (a zombie nobody reaped yet).
bool has_ended(const std::string& pid) {
  const std::string stat = test::read_process_file(pid, "stat");
  const auto close = stat.rfind(')');
  return close == std::string::npos || stat.substr(close + 2, 1) == "Z";
}

// An installer that hangs leaves a child that would replace the launcher once the helper has
// reported the rollback; the helper ends the installer's whole process group first, so the old
// launcher stays. The hung installer itself is ended here once its child runs, as the helper's
// time limit would end it: that limit could run out before the child ran.
TEST_F(Handover, WhatAHungInstallerStartedEndsBeforeTheRollback) {
  configure();
  offer(read_test_file(QM_TEST_HUNG_INSTALLER));
  ASSERT_TRUE(install());
  const fs::path job = job_folder();
  ASSERT_TRUE(test::wait_until([&] { return fs::exists(job / "installer-child"); }, kPatience))
      << "the installer's child never ran";
  auto installer = platform::open_process(std::stoi(read_test_file(job / "installer-parent")));
  ASSERT_TRUE(installer);
  ASSERT_TRUE(platform::kill_process(*installer));
  ASSERT_TRUE(wait_for_helper());
  EXPECT_EQ(read_test_file(job / "failure.txt"),
            std::string(msg::kInstallerFailed) + std::string(msg::kRestoredSuffix));
  const std::string child = read_test_file(job / "installer-child");
  EXPECT_TRUE(test::wait_until([&] { return has_ended(child); }, kPatience));
  const std::string target = read_test_file(target_);
  EXPECT_TRUE(target == old_bytes_)
      << "the launcher now holds " << target.size() << " bytes: " << target.substr(0, 40);
}

TEST_F(Handover, HelperRefusesItsJobBeforeTheInstallerRuns) {
  configure(",\"update_parent_wait_ms\":1000");
  offer(script_installer("exit 0"));
  const fs::path data_root = base_ / "share" / "Quelmarin";
  fs::create_directories(data_root);

  // A parent that never ends by itself.
  test::GatedChild parent;
  ASSERT_GT(parent.pid(), 0);
  fs::path job = make_job(static_cast<std::uint32_t>(parent.pid()));
  EXPECT_EQ(run_helper(job / "helper.exe"), msg::kLauncherStillRunning);
  parent.release();

  job = make_job(0);
  {
    auto game = game::open_game_lock(data_root);
    ASSERT_TRUE(game);
    EXPECT_EQ(run_helper(job / "helper.exe"), msg::kCloseGame);
  }
  job = make_job(0);
  write_test_file(job / "previous.exe", "changed");
  EXPECT_EQ(run_helper(job / "helper.exe"), msg::kHelperFilesChanged);
  job = make_job(0);
  write_test_file(job / "installer.exe", "changed");
  EXPECT_EQ(run_helper(job / "helper.exe"), msg::kHelperFilesChanged);
  job = make_job(0);
  fs::remove(job / "job.json");
  EXPECT_EQ(run_helper(job / "helper.exe"), msg::kNoJob);
  job = make_job(0);
  fs::create_directories(job / "deeper");
  fs::copy_file(job / "helper.exe", job / "deeper" / "helper.exe");
  EXPECT_EQ(run_helper(job / "deeper" / "helper.exe"), msg::kUnsafeHelper);
  fs::copy_file(job / "helper.exe", job / "other.exe");
  EXPECT_EQ(run_helper(job / "other.exe"), msg::kUnsafeHelper);
  write_test_file(base_ / "share" / "QUELMARIN Launcher Updater" / "receipt.json",
                  R"({"sequence":7,"version":"0.1.24"})");
  EXPECT_EQ(run_helper(job / "helper.exe"), msg::kUnsafeUpdate);

  // Nothing was installed nor started.
  EXPECT_FALSE(fs::exists(base_ / "installer-args"));
  EXPECT_EQ(read_test_file(target_), old_bytes_);
  EXPECT_FALSE(fs::exists(base_ / "report.txt")) << read_lines();
}

// A link planted as "failure.txt" is replaced, never written through: the file it points at
// keeps its bytes.
TEST_F(Handover, FailureTextIsNeverWrittenThroughALink) {
  configure();
  offer(script_installer("exit 0"));
  const fs::path job = make_job(0);
  const fs::path victim = base_ / "victim";
  write_test_file(victim, "the player's file");
  fs::create_symlink(victim, job / "failure.txt");
  fs::remove(job / "job.json");

  EXPECT_EQ(run_helper(job / "helper.exe"), msg::kNoJob);
  EXPECT_EQ(read_test_file(victim), "the player's file");
  EXPECT_FALSE(fs::is_symlink(job / "failure.txt"));
}

}  // namespace
}  // namespace qm::self_update
#endif
