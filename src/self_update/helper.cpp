#include "self_update/helper.h"

#include <chrono>
#include <climits>
#include <thread>
#include <vector>

#include "common/uuid.h"
#include "platform/atomic_write.h"
#include "platform/file.h"
#include "platform/own_process.h"
#include "platform/process.h"
#include "platform/spawn.h"
#include "self_update/document.h"
#include "self_update/install.h"
#include "self_update/messages.h"

namespace qm::self_update {
namespace fs = std::filesystem;
namespace {

using namespace std::chrono_literals;

constexpr auto kConfirmPoll = 250ms;
// How long the processes an installer left are given to go once they were sent SIGKILL: only
// one stuck in the kernel takes any time.
constexpr auto kInstallerGroupEndWait = 5s;

platform::SpawnRequest child_request(const fs::path& program, std::vector<std::string> args) {
  platform::SpawnRequest request;
  request.program = program.string();
  request.argv = {program.string()};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  // The display, session bus and runtime folder of the old launcher reach the new one.
  request.env = platform::process_environment().entries();
  return request;
}

// Copies `source` over `target` through a new sibling that is flushed before it is renamed over
// the target: whatever stops the copy, `target` stays one whole launcher, the old or the new.
OsResult<void> replace_with_copy(const fs::path& source, const fs::path& target,
                                 platform::FileOperations& files) {
  const fs::path temp = target.parent_path() / ("." + target.filename().string() + ".restore-" +
                                                random_uuid().to_string());
  auto attempt = [&]() -> OsResult<void> {
    if (auto copied = files.copy_flushed(source, temp); !copied) return copied;
    if (auto changed = files.set_permissions(temp, 0755); !changed) return changed;
    {
      // The mode change is flushed too, so the renamed launcher can be run after a power loss.
      auto file = platform::WritableFile::open(files, temp, false);
      if (!file) return fail(file.error());
      if (auto synced = file->sync(); !synced) return synced;
    }
    if (auto renamed = files.rename_replace(temp, target); !renamed) return renamed;
    // The launcher is in place either way; an unsynced folder only risks the old one coming back
    // after a power loss, which the next start then updates again.
    (void)files.sync_directory(target.parent_path());
    return {};
  };
  auto replaced = attempt();
  // A copy left behind only takes room; what the player learns is that the restore failed.
  if (!replaced) (void)files.remove_file(temp);
  return replaced;
}

Result<Job> read_job(const fs::path& job_folder) {
  QM_TRY(ensure_no_reparse_points(job_folder / kJobFile));
  auto bytes = platform::read_file((job_folder / kJobFile).string());
  if (!bytes || !*bytes) return fail(text(messages::kNoJob));
  auto job = parse_job(**bytes);
  if (!job) return fail(text(messages::kBadJob));
  return std::move(*job);
}

// Waits for the launcher that started the install; one that has already ended cannot be opened.
Result<void> wait_for_parent(std::uint32_t pid, std::chrono::milliseconds patience) {
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) return {};
  auto process = platform::open_process(static_cast<int>(pid));
  if (!process) return {};
  auto ended = platform::wait_for_exit(*process, patience);
  if (!ended || !*ended) return fail(text(messages::kLauncherStillRunning));
  return {};
}

// Runs the installer to its end, bounded: one that hangs is ended and counts as failed. It runs
// as the leader of a process group of its own, and whatever is left of that group when it ends
// (its unpacking pipeline after a hang, anything it started and left behind) is ended too, so
// nothing of it can still replace the launcher once a rollback has put the old one back.
bool run_installer(const fs::path& installer, const fs::path& install_folder,
                   std::chrono::milliseconds patience) {
  platform::SpawnRequest request =
      child_request(installer, {"/S", "/UPDATE", "/D=" + install_folder.string()});
  request.new_process_group = true;
  auto spawned = platform::spawn(request);
  if (!spawned) return false;
  auto ended = platform::wait_for_exit(spawned->process, patience);
  // Before the reap: until then the installer's id names its group and no other.
  (void)platform::kill_process_group(spawned->pid);
  auto status = platform::reap_process(spawned->process);
  (void)platform::wait_for_process_group_end(spawned->pid, kInstallerGroupEndWait);
  return ended && *ended && status && status->kind == platform::ExitStatus::Kind::kExited &&
         status->code == 0;
}

bool is_confirmed(const fs::path& ready, const std::string& version) {
  if (!ensure_no_reparse_points(ready)) return false;
  auto bytes = platform::read_file(ready.string(), 4096);
  return bytes && *bytes && **bytes == version;
}

// The helper's run from its own location to the new launcher's confirmation.
Result<void> run_helper_steps(const Config& config, const platform::Environment& env) {
  auto own = platform::executable_path();
  if (!own) return fail(text(messages::kHelperNotFound));
  const fs::path self = *own;
  if (!self.has_parent_path()) return fail(text(messages::kNoHelperFolder));
  const fs::path job_folder = self.parent_path();
  QM_TRY(ensure_no_reparse_points(job_folder));
  QM_TRY_ASSIGN(updater, updater_dir(env));
  if (!is_directly_in(job_folder, updater) || self.filename() != kHelperFile) {
    return fail(text(messages::kUnsafeHelper));
  }
  QM_TRY_ASSIGN(job, read_job(job_folder));
  QM_TRY(check_install_location(job.target, env));
  QM_TRY_ASSIGN(receipt, read_receipt(updater));
  QM_TRY_ASSIGN(manifest, verify_with_update_key(job.envelope, config.version, receipt, config));
  QM_TRY_ASSIGN(installer, sha256_file(job_folder / kInstallerFile));
  if (installer.size != manifest.size || installer.sha256 != manifest.sha256) {
    return fail(text(messages::kHelperFilesChanged));
  }
  QM_TRY_ASSIGN(previous, sha256_file(job_folder / kPreviousFile));
  if (previous.sha256 != job.original_hash) return fail(text(messages::kHelperFilesChanged));
  QM_TRY(wait_for_parent(job.parent, config.update_parent_wait));

  // Held through the installer, the confirmation and any rollback: no game may start meanwhile.
  QM_TRY_ASSIGN(game_lock, lock_game_for_install(env));
  const fs::path target = job.target;
  auto roll_back = [&](std::string_view reason) -> Result<void> {
    return fail(restore_previous_launcher(job_folder, job, text(reason), env));
  };
  if (!run_installer(job_folder / kInstallerFile, target.parent_path(),
                     config.update_installer_wait)) {
    return roll_back(messages::kInstallerFailed);
  }
  auto launcher = platform::spawn(child_request(target, {kReadySwitch + job_folder.string()}));
  if (!launcher) return roll_back(messages::kNewVersionNotStarted);

  const auto deadline = std::chrono::steady_clock::now() + config.update_confirm_wait;
  const platform::ProcessHandle& process = launcher->process;
  while (true) {
    // "ready" is looked at before the exit, so a launcher that confirmed and then ended counts.
    if (is_confirmed(job_folder / kReadyFile, manifest.version)) return {};
    auto ended = platform::wait_for_exit(process, 0ms);
    if (!ended) return fail(text(messages::kCannotWatchNewVersion));
    if (*ended || std::chrono::steady_clock::now() > deadline) {
      (void)platform::kill_process(process);
      (void)platform::reap_process(process);
      return roll_back(messages::kNewVersionNotConfirmed);
    }
    std::this_thread::sleep_for(kConfirmPoll);
  }
}

}  // namespace

std::string restore_previous_launcher(const fs::path& job_folder, const Job& job,
                                      const std::string& reason, const platform::Environment& env,
                                      platform::FileOperations& files) {
  const fs::path target = job.target;
  if (auto location = check_install_location(target, env); !location) return location.error();
  auto backup = sha256_file(job_folder / kPreviousFile);
  if (!backup) return backup.error();
  if (backup->sha256 != job.original_hash) return text(messages::kBackupDamaged);
  // An installer that failed before touching the target left the original in place: nothing to
  // copy, and a folder the copy could not write to must not keep the launcher from starting.
  auto current = sha256_file(target);
  if (!current || current->sha256 != job.original_hash) {
    if (!replace_with_copy(job_folder / kPreviousFile, target, files)) {
      return text(messages::kCannotRestore);
    }
  }
  platform::SpawnRequest request = child_request(target, {});
  request.new_session = true;
  (void)platform::spawn(request);
  return reason + std::string(messages::kRestoredSuffix);
}

void run_update_helper(const Config& config, const platform::Environment& env) {
  Result<void> outcome = run_helper_steps(config, env);
  if (outcome) return;
  auto own = platform::executable_path();
  if (!own) return;
  const fs::path folder = fs::path(*own).parent_path();
  if (folder.empty()) return;
  // Written beside the file and renamed over it: whatever was planted under the name (a link to
  // some other file, a FIFO) is replaced, never opened. A sibling in the way fails the write.
  (void)platform::atomic_write(folder / kFailureFile, outcome.error(), {.exclusive = true});
}

}  // namespace qm::self_update
