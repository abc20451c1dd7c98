/*
 * Tests for `restore_previous_launcher` and `launcher_update_ready`, run against a job folder that
 * the `JobFolder` fixture builds by hand. The target holds the new build. The job folder holds the
 * old launcher as previous.exe, plus job.json with a signed envelope, the target, a parent id and
 * the old launcher's hash. Restore tests check the returned message, the target's bytes and mode,
 * and that the restored launcher ran. One test forks and kills the restore at each file operation
 * in turn. `Ready` adds a config version and an update receipt, then tables how the ready switch
 * and job state are checked.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "self_update/check.h"
#include "self_update/folder.h"
#include "self_update/helper.h"
#include "self_update/install.h"
#include "self_update/messages.h"
#include "self_update/ready.h"
#include "tests/support/faulty_file_operations.h"
#include "tests/support/orphans.h"
#include "tests/support/self_update/fake_update_backend.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace qm::self_update {
namespace {

namespace fs = std::filesystem;
namespace msg = messages;
using test::read_test_file;
using test::write_test_file;

// The old launcher: a script that leaves a mark when it is started again, in the folder above its
// own, which a test may keep read-only.
const std::string kOld = "#!/bin/sh\necho started >> \"${0%/*}/../started\"\n";
// When run, it writes to its own log instead of the `started` mark, so the two launchers can be
// told apart both by bytes and by behaviour.
const std::string kNew = "#!/bin/sh\necho new >> \"$0.log\"\n# the new build\n";

class JobFolder : public ::testing::Test {
 protected:
  JobFolder() : base_(fs::canonical(temp_.path())) {
    env_.set("XDG_DATA_HOME", (base_ / "share").string());
    target_ = base_ / "opt" / kLauncherFileName;
    write_test_file(target_, kNew);
    fs::permissions(target_, fs::perms::owner_all);
    // Only job-1 is prepared; the `Ready` table uses job-2 and job-3 for missing and malformed
    // jobs.
    job_folder_ = updater_dir(env_).value() / "job-1";
    write_test_file(job_folder_ / "previous.exe", kOld);
    job_.envelope = parse_envelope(backend_.sign(backend_.manifest("0.1.24", 6, "inst"))).value();
    job_.target = target_.string();
    job_.parent = 1;
    // The restore checks the backup against this hash; `DamagedBackupLeavesTheInstalledLauncher`
    // changes one byte and gets `kBackupDamaged`.
    job_.original_hash = test::sha256_of(kOld);
    write_test_file(job_folder_ / "job.json", serialize_job(job_).value());
  }

  // Real file operations by default; the kill test passes a faulty set.
  std::string restore(platform::FileOperations& files = platform::system_file_operations()) {
    // On success the given message comes back with `kRestoredSuffix` appended.
    return restore_previous_launcher(job_folder_, job_, "Installer завершился с ошибкой", env_,
                                     files);
  }
  // Waits for the launcher the restore started to end; whether it left its mark.
  bool started_and_ended() {
    EXPECT_TRUE(launchers_.wait_for_all(test::kPatience)) << "the started launcher did not end";
    // kOld writes the mark one folder above its own; with the target in base_/opt, that is
    // `base_`.
    return fs::exists(base_ / "started");
  }

  test::TempDir temp_;
  // The launcher a restore starts is ours to wait for, even when a child of ours started it; it
  // is ended before the folder it runs from is removed.
  test::AdoptedOrphans launchers_;
  fs::path base_;
  platform::MapEnvironment env_;
  test::FakeUpdateBackend backend_;
  fs::path target_;
  fs::path job_folder_;
  Job job_;
};

TEST_F(JobFolder, RestorePutsTheBackupBackAndStartsIt) {
  EXPECT_EQ(restore(),
            std::string("Installer завершился с ошибкой") + std::string(msg::kRestoredSuffix));
  EXPECT_EQ(read_test_file(target_), kOld);
  EXPECT_NE(fs::status(target_).permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_TRUE(started_and_ended());
  for (const auto& entry : fs::directory_iterator(target_.parent_path())) {
    EXPECT_FALSE(entry.path().filename().string().find(".restore-") != std::string::npos);
  }
}

TEST_F(JobFolder, UnchangedTargetInAReadOnlyFolderIsOnlyStarted) {
  write_test_file(target_, kOld);
  // Owner write is dropped from the folder and put back right after, so the temporary folder can
  // still be removed.
  fs::permissions(target_.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
  const std::string result = restore();
  fs::permissions(target_.parent_path(), fs::perms::owner_all);
  // The restore succeeds even though the folder cannot be written, because the target already
  // holds the backup.
  EXPECT_EQ(result,
            std::string("Installer завершился с ошибкой") + std::string(msg::kRestoredSuffix));
  EXPECT_TRUE(started_and_ended());
}

TEST_F(JobFolder, DamagedBackupLeavesTheInstalledLauncher) {
  write_test_file(job_folder_ / "previous.exe", kOld + " ");
  EXPECT_EQ(restore(), msg::kBackupDamaged);
  EXPECT_EQ(read_test_file(target_), kNew);
}

// Kills the restore before operation 0, 1, 2 and so on until one run finishes; at every stop the
// target must be either the whole old launcher or the whole new one.
TEST_F(JobFolder, KilledAtEveryFileOperationTheTargetIsOneWholeLauncher) {
  for (std::uint64_t kill_at = 0;; ++kill_at) {
    // Resets the target, because a killed round may already have restored it.
    write_test_file(target_, kNew);
    fs::permissions(target_, fs::perms::owner_all);
    // The restore runs in a child, so SIGKILL ends only that process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      test::FaultyFileOperations files;
      files.arm(kill_at, test::Fault::kKill);
      (void)restore(files);
      ::_exit(files.operation_count() > kill_at ? 98 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string bytes = read_test_file(target_);
    EXPECT_TRUE(bytes == kOld || bytes == kNew) << "killed before operation " << kill_at;
    // A normal exit means the restore needed fewer operations than `kill_at`.
    if (WIFEXITED(status)) {
      // The restore ran past its last operation: the old launcher is back, executable.
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(bytes, kOld);
      EXPECT_NE(fs::status(target_).permissions() & fs::perms::owner_exec, fs::perms::none);
      // A finishing run means kills before operations 0, 1 and 2 all hit the restore, so it uses
      // at least three file operations.
      EXPECT_GE(kill_at, 3u);
      EXPECT_TRUE(started_and_ended());
      break;
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // Bounds the loop in case the restore never finishes.
    ASSERT_LT(kill_at, 20u);
  }
}

class Ready : public JobFolder {
 protected:
  Ready() {
    config_ = backend_.config();
    // Matches the version in the job's envelope and in the receipt written below.
    config_.version = "0.1.24";
    // The check wrote the receipt the document advanced it to.
    write_test_file(updater_dir(env_).value() / "receipt.json",
                    R"({"sequence":6,"version":"0.1.24"})");
  }
  // Unless given, the running executable is reported as the target itself.
  Result<void> ready(std::vector<std::string> argv, std::string exe = "") {
    if (exe.empty()) exe = target_.string();
    return launcher_update_ready(config_, env_, argv,
                                 [exe]() -> Result<std::string> { return exe; });
  }
  // The switch and path form one argument, with nothing between them.
  std::string arg(const fs::path& folder) { return kReadySwitch + folder.string(); }

  Config config_;
};

TEST_F(Ready, Table) {
  const fs::path updater = updater_dir(env_).value();
  EXPECT_TRUE(ready({"l"}));
  EXPECT_FALSE(fs::exists(job_folder_ / "ready"));
  // A bare switch, a path below the job folder and a path outside the updater folder are all
  // `kBadUpdateState`; a well-formed but absent job is `kNoUpdateState`.
  EXPECT_EQ(ready({"l", kReadySwitch}).error(), msg::kBadUpdateState);
  EXPECT_EQ(ready({"l", arg(job_folder_ / "deeper")}).error(), msg::kBadUpdateState);
  EXPECT_EQ(ready({"l", arg(base_)}).error(), msg::kBadUpdateState);
  EXPECT_EQ(ready({"l", arg(updater / "job-2")}).error(), msg::kNoUpdateState);
  write_test_file(updater / "job-3" / "job.json", "{}");
  EXPECT_EQ(ready({"l", arg(updater / "job-3")}).error(), msg::kBadState);
  // A launcher running from a folder other than the target's does not count as the installed one.
  EXPECT_EQ(ready({"l", arg(job_folder_)}, (base_ / "copy" / kLauncherFileName).string()).error(),
            msg::kVersionMismatch);
  config_.version = "0.1.23";
  EXPECT_EQ(ready({"l", arg(job_folder_)}).error(), msg::kVersionMismatch);
  // Failed checks never write the ready file.
  EXPECT_FALSE(fs::exists(job_folder_ / "ready"));
  config_.version = "0.1.24";
  // A left-over `ready.next` does not stop confirmation; a second switch naming a missing job does
  // not either.
  write_test_file(job_folder_ / "ready.next", "left over");
  ASSERT_TRUE(ready({"l", arg(job_folder_), arg(updater / "job-2")}));
  EXPECT_EQ(read_test_file(job_folder_ / "ready"), "0.1.24");
  // Confirming again succeeds and leaves the same contents.
  ASSERT_TRUE(ready({"l", arg(job_folder_)}));
  EXPECT_EQ(read_test_file(job_folder_ / "ready"), "0.1.24");
  // A receipt already past this job's document makes confirming `kUnsafeUpdate`.
  write_test_file(updater / "receipt.json", R"({"sequence":7,"version":"0.1.25"})");
  EXPECT_EQ(ready({"l", arg(job_folder_)}).error(), msg::kUnsafeUpdate);
}

TEST_F(Ready, UnapprovedAndPositionalDocumentsConfirm) {
  nlohmann::json m = backend_.manifest("0.1.24", 6, "inst");
  m["approved"] = false;
  nlohmann::json positional = nlohmann::json::array();
  // Key order for the array form of the same document.
  for (const char* key : {"schemaVersion", "kind", "version", "sequence", "installerUrl", "size",
                          "sha256", "mandatory", "approved"}) {
    positional.push_back(m[key]);
  }
  for (const nlohmann::json& manifest : {m, positional}) {
    job_.envelope = parse_envelope(backend_.sign(manifest)).value();
    write_test_file(job_folder_ / "job.json", serialize_job(job_).value());
    // Removed each round so the assertion sees a fresh write.
    fs::remove(job_folder_ / "ready");
    ASSERT_TRUE(ready({"l", arg(job_folder_)})) << manifest.dump();
    EXPECT_EQ(read_test_file(job_folder_ / "ready"), "0.1.24");
  }
}

}  // namespace
}  // namespace qm::self_update
