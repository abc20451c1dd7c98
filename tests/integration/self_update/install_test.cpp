/*
 * Integration tests for `launcher_update_install`, with a fixture that puts an old launcher in a
 * temporary tree and has a fake backend serve and publish a matching installer. Host hooks are
 * replaced by recorders: executable path, process id, helper start and exit request. Most tests
 * call `check_and_download` first, which fills the shared `runtime_`, then `install`. They read
 * the job folder from `runtime_.fields` to inspect what install wrote. The file also tables the
 * install location check and covers `lock_game_for_install` when there is no data root.
 */
#include "self_update/install.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "game/lock.h"
#include "self_update/check.h"
#include "self_update/download.h"
#include "self_update/folder.h"
#include "self_update/messages.h"
#include "tests/support/self_update/fake_update_backend.h"
#include "tests/support/temp_dir.h"

namespace qm::self_update {
namespace {

namespace fs = std::filesystem;
namespace msg = messages;
using test::read_test_file;
using test::write_test_file;

// Served by the backend and named in the manifest; a test adds one trailing space to the
// downloaded copy to make verification fail.
const std::string kTestInstaller = "#!/bin/sh\nexit 0\n";
const std::string kOldLauncher = "old launcher bytes";

class Install : public ::testing::Test {
 protected:
  // The path is canonical because the location check refuses a launcher reached through a
  // symlinked folder (the `linked` case), and job.json must hold the same target string as `exe_`.
  Install() : base_(fs::canonical(temp_.path())) {
    // Puts the data root and updater folder inside the temporary tree; `data_root()` assumes this
    // same variable.
    env_.set("XDG_DATA_HOME", (base_ / "share").string());
    exe_ = base_ / "opt" / "quelmarin-launcher" / kLauncherFileName;
    write_test_file(exe_, kOldLauncher);
    backend_.serve_installer("0.1.24", kTestInstaller);
    backend_.publish(backend_.manifest("0.1.24", 6, kTestInstaller));
    // `OrderOfItsChecks` swaps this hook for a failing one to reach `kLauncherNotFound`.
    host_.executable_path = [this]() -> OsResult<std::string> { return exe_.string(); };
    // Expected back as "parent" in job.json.
    host_.process_id = 4242;
    // Records the helper path instead of starting a process, so tests can check which copy would
    // run.
    host_.start_helper = [this](const fs::path& helper) -> OsResult<void> {
      started_.push_back(helper);
      return {};
    };
    // Records the exit code so the test process keeps running after install asks to quit.
    host_.request_exit = [this](int code) { exit_codes_.push_back(code); };
  }

  // Check must succeed before download, and both leave their state in `runtime_`; ASSERT here
  // returns only from this helper.
  void check_and_download() {
    ASSERT_TRUE(launcher_update_check(runtime_, backend_.config(), env_));
    ASSERT_TRUE(launcher_update_download(runtime_, backend_.config(), env_));
  }
  Result<void> install() {
    return launcher_update_install(runtime_, backend_.config(), env_, host_);
  }
  fs::path data_root() { return base_ / "share" / "Quelmarin"; }

  // Declared before `base_` because members initialise in declaration order and `base_` reads
  // `temp_.path()`.
  test::TempDir temp_;
  fs::path base_;
  fs::path exe_;
  platform::MapEnvironment env_;
  test::FakeUpdateBackend backend_;
  Runtime runtime_;
  InstallHost host_;
  std::vector<fs::path> started_;
  std::vector<int> exit_codes_;
};

TEST_F(Install, HandsOverToTheHelperCopy) {
  check_and_download();
  // Read before install, from the state the download left.
  const fs::path job = *runtime_.fields.get().job_folder;
  ASSERT_TRUE(install());
  EXPECT_EQ(read_test_file(job / "previous.exe"), kOldLauncher);
  EXPECT_EQ(read_test_file(job / "helper.exe"), kOldLauncher);
  const std::string envelope = read_test_file(job / "envelope.json");
  EXPECT_EQ(read_test_file(job / "job.json"),
            "{\"envelope\":" + envelope + ",\"target\":\"" + exe_.string() +
                "\",\"parent\":4242,\"original_hash\":\"" + test::sha256_of(kOldLauncher) + "\"}");
  // The helper is started from its copy in the job folder, not from the target it will replace.
  EXPECT_EQ(started_, std::vector<fs::path>{job / "helper.exe"});
  EXPECT_EQ(exit_codes_, std::vector<int>{0});
  // Busy stays set after the handover, so any later install or check in this process is refused.
  EXPECT_TRUE(runtime_.fields.get().busy);
  EXPECT_EQ(install().error(), msg::kAlreadyRunning);
  EXPECT_EQ(launcher_update_check(runtime_, backend_.config(), env_).error(), msg::kAlreadyRunning);
}

TEST_F(Install, RunningGameRefusesAndChangesNothing) {
  check_and_download();
  const fs::path job = *runtime_.fields.get().job_folder;
  fs::create_directories(data_root());
  // Holding the game lock in the data root acts as a running game.
  auto game = game::open_game_lock(data_root());
  ASSERT_TRUE(game);
  EXPECT_EQ(install().error(), msg::kCloseGame);
  // The refusal comes before install writes any job file, and busy is cleared again.
  EXPECT_FALSE(fs::exists(job / "job.json"));
  EXPECT_FALSE(fs::exists(job / "previous.exe"));
  EXPECT_FALSE(runtime_.fields.get().busy);
  EXPECT_TRUE(started_.empty());
}

TEST_F(Install, OrderOfItsChecks) {
  // With nothing downloaded, the first check fails before anything else is looked at.
  EXPECT_EQ(install().error(), msg::kDownloadFirst);
  check_and_download();
  const fs::path job = *runtime_.fields.get().job_folder;
  // One extra byte makes the downloaded installer differ from the published one.
  write_test_file(job / "installer.exe", kTestInstaller + " ");
  EXPECT_EQ(install().error(), msg::kNotVerified);
  // A missing file gives a different message than a changed one.
  fs::remove(job / "installer.exe");
  EXPECT_EQ(install().error(), msg::kCannotOpenInstaller);
  // A failing launcher lookup wins over the missing installer, so it is checked first.
  host_.executable_path = []() -> OsResult<std::string> {
    return fail(OsError{"readlink", ENOENT, "/proc/self/exe"});
  };
  EXPECT_EQ(install().error(), msg::kLauncherNotFound);
  // None of the failing checks starts a helper or leaves busy set.
  EXPECT_TRUE(started_.empty());
  EXPECT_FALSE(runtime_.fields.get().busy);
}

TEST_F(Install, LocationTable) {
  fs::create_directories(base_ / "real");
  fs::create_directory_symlink(base_ / "real", base_ / "linked");
  // The folder exists so that this case reaches the "apart" check instead of failing as missing.
  fs::create_directories(data_root() / "bin");
  const fs::path updater = updater_dir(env_).value();
  struct Case {
    fs::path path;
    std::string_view expected;
  };
  // Names other than the exact launcher name are refused, and so are relative, root-level and
  // non-normalised paths. Folders inside the data root or updater folder, missing folders and
  // symlinked folders are refused too.
  const std::vector<Case> cases = {
      {exe_, ""},
      {exe_.parent_path() / "Pelvan-server-launcher", msg::kUnsafeLauncherPath},
      {exe_.parent_path() / "pelvan-server-launcher.exe", msg::kUnsafeLauncherPath},
      {"relative/pelvan-server-launcher", msg::kUnsafeLauncherPath},
      {"/pelvan-server-launcher", msg::kUnsafeInstallFolder},
      {base_ / "opt" / ".." / "opt" / "pelvan-server-launcher", msg::kUnsafeInstallFolder},
      {base_ / "opt\xff" / "pelvan-server-launcher", msg::kUnsafeInstallFolder},
      {data_root() / "bin" / "pelvan-server-launcher", msg::kInstallApart},
      {updater / "job-1" / "pelvan-server-launcher", msg::kInstallApart},
      {base_ / "missing" / "pelvan-server-launcher", msg::kInstallApart},
      {base_ / "linked" / "pelvan-server-launcher", msg::kUnsafePath},
  };
  for (const Case& c : cases) {
    const auto checked = check_install_location(c.path, env_);
    // An empty expectation means the path is accepted; on failure the error is printed.
    if (c.expected.empty()) {
      EXPECT_TRUE(checked) << c.path << ": " << checked.error();
    } else {
      EXPECT_EQ(checked.error(), c.expected) << c.path;
    }
  }
}

TEST_F(Install, WithoutDataRootNoLockIsTaken) {
  // With no data root there is no game to lock, so success holds an empty optional and no folder
  // is created.
  auto lock = lock_game_for_install(env_);
  ASSERT_TRUE(lock);
  EXPECT_FALSE(lock->has_value());
  EXPECT_FALSE(fs::exists(data_root()));
}

}  // namespace
}  // namespace qm::self_update
