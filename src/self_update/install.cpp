/*
 * Prepares and hands over a launcher self-update. launcher_update_install first takes the game
 * lock, then works under the runtime lock. There it checks the downloaded job again: the stored
 * envelope, the signature and the installer's size and hash. It keeps two owner-only copies of the
 * running executable in the job folder, one as backup and one as helper, and writes the job
 * record. Only then does it start the helper detached, mark the runtime busy and ask the
 * application to exit. check_install_location guards the executable's path before anything is
 * copied. InstallHost holds the process-facing pieces, so process_install_host can supply the real
 * ones.
 */
#include "self_update/install.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include "common/utf8.h"
#include "platform/file.h"
#include "platform/file_operations.h"
#include "platform/own_process.h"
#include "platform/spawn.h"
#include "self_update/document.h"
#include "self_update/folder.h"
#include "self_update/messages.h"
#include "settings/data_root.h"

namespace qm::self_update {
namespace fs = std::filesystem;
namespace {

// Whether `path` lies inside `folder` (or is it): its first components are the folder's.
bool is_within(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  // Compares component by component, with no normalization. For folder "/srv/data", the path
  // "/srv/data/x" is inside, but "/srv/database" is not, because "database" != "data". A path
  // shorter than the folder runs out first and is not inside.
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    // std::filesystem yields an empty last component for "dir/", so a folder given with a trailing
    // slash still matches.
    if (f->empty()) break;  // a trailing separator
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

// A flushed copy that only its owner may run: the helper starts it, or puts it back.
OsResult<void> copy_executable(platform::FileOperations& files, const fs::path& from,
                               const fs::path& to) {
  // The copy is flushed before its mode is narrowed to 0700, which lets only the owner read, write
  // and run it.
  if (auto copied = files.copy_flushed(from, to); !copied) return copied;
  return files.set_permissions(to, 0700);
}

OsResult<void> start_detached_helper(const fs::path& helper) {
  platform::SpawnRequest request;
  request.program = helper.string();
  // argv[0] is the helper's own path; the switch is what makes the copied launcher run as the
  // helper.
  request.argv = {helper.string(), kHelperSwitch};
  request.env = platform::process_environment().entries();
  request.in = platform::Stdio::null();
  request.out = platform::Stdio::null();
  request.err = platform::Stdio::null();
  // Standard streams go nowhere and the child gets a new session, so it can outlive the launcher
  // that is about to exit.
  request.new_session = true;
  // Another thread's spawn may still hold the just-written copy open for writing in its child
  // until that child execs; the kernel then refuses to run the copy for a moment.
  for (int attempt = 0;; ++attempt) {
    auto spawned = platform::spawn(request);
    if (spawned) return {};
    // Only ETXTBSY is retried. There are at most five attempts, 50 ms apart (about 200 ms of
    // waiting); any other error fails at once.
    if (attempt == 4 || spawned.error().code != ETXTBSY) return fail(spawned.error());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

bool has_parent_dir_component(const fs::path& path) {
  // Checks whole components: "a/../b" is rejected, but "a/..b" is not, because its component is
  // "..b".
  for (const fs::path& part : path) {
    if (part == "..") return true;
  }
  return false;
}

Result<void> check_install_location(const fs::path& path, const platform::Environment& env) {
  // Reparse points are refused before any other test looks at the path.
  QM_TRY(ensure_no_reparse_points(path));
  if (!path.is_absolute() || !path.has_filename() || !is_valid_utf8(path.filename().string()) ||
      path.filename() != kLauncherFileName) {
    return fail(text(messages::kUnsafeLauncherPath));
  }
  const fs::path folder = path.parent_path();
  // A path that is not valid UTF-8 could not be recorded in the job.
  if (has_parent_dir_component(path) || !folder.has_relative_path() ||
      !is_valid_utf8(path.string())) {
    return fail(text(messages::kUnsafeInstallFolder));
  }
  QM_TRY_ASSIGN(updater, updater_dir(env));
  if (is_within(path, updater)) return fail(text(messages::kInstallApart));
  QM_TRY_ASSIGN(root, settings::data_root(env));
  std::error_code error;
  // The data root is lexically normalized before the prefix test. A folder that is missing, or
  // cannot be examined (error set), is refused with the same text.
  if (is_within(path, fs::path(root).lexically_normal()) || !fs::is_directory(folder, error)) {
    return fail(text(messages::kInstallApart));
  }
  return {};
}

Result<std::optional<game::GameLock>> lock_game_for_install(const platform::Environment& env) {
  QM_TRY_ASSIGN(root, settings::data_root(env));
  QM_TRY(ensure_no_reparse_points(root));
  std::error_code error;
  // symlink_status does not follow links, so a dangling link still counts as present and gets
  // locked. Only a truly absent root skips the lock.
  if (!fs::exists(fs::symlink_status(root, error))) return std::optional<game::GameLock>();
  auto lock = game::open_game_lock(root);
  // Any failure to open the lock is reported as the game still running.
  if (!lock) return fail(text(messages::kCloseGame));
  return std::optional<game::GameLock>(std::move(*lock));
}

InstallHost process_install_host(std::function<void(int code)> request_exit) {
  return {platform::executable_path, platform::current_process_id(), start_detached_helper,
          std::move(request_exit)};
}

Result<void> launcher_update_install(Runtime& runtime, const Config& config,
                                     const platform::Environment& env, const InstallHost& host) {
  // Lock order: the game lock first, then the runtime; both are held for the whole command.
  QM_TRY_ASSIGN(game_lock, lock_game_for_install(env));
  // Everything below runs under the runtime lock. A failure at any step returns before busy is
  // set, so the command can be retried.
  QM_TRY(runtime.fields.update([&](Runtime::Fields& fields) -> Result<void> {
    if (fields.busy) return fail(text(messages::kAlreadyRunning));
    if (!fields.job_folder) return fail(text(messages::kDownloadFirst));
    const fs::path job = *fields.job_folder;

    auto exe_text = host.executable_path();
    if (!exe_text) return fail(text(messages::kLauncherNotFound));
    const fs::path exe = *exe_text;
    QM_TRY(check_install_location(exe, env));

    QM_TRY(ensure_no_reparse_points(job / kEnvelopeFile));
    auto stored = platform::read_file((job / kEnvelopeFile).string());
    // A read error and a missing file (empty optional) both count as no manifest.
    if (!stored || !*stored) return fail(text(messages::kNoManifest));
    auto envelope = parse_envelope(**stored);
    if (!envelope) return fail(text(messages::kBadStoredManifest));
    QM_TRY_ASSIGN(updater, updater_dir(env));
    QM_TRY_ASSIGN(receipt, read_receipt(updater));
    QM_TRY_ASSIGN(manifest, verify_with_update_key(*envelope, config.version, receipt, config));
    // An update to the version already running is refused even when it is signed.
    if (manifest.version == config.version) return fail(text(messages::kNotVerified));
    QM_TRY_ASSIGN(installer, sha256_file(job / kInstallerFile));
    if (installer.size != manifest.size || installer.sha256 != manifest.sha256) {
      return fail(text(messages::kNotVerified));
    }
    // The hash of the running executable is recorded, so a later rollback can tell whether the
    // target was ever replaced.
    QM_TRY_ASSIGN(original, sha256_file(exe));
    // Both destinations are checked before anything is written to them.
    QM_TRY(ensure_no_reparse_points(job / kPreviousFile));
    QM_TRY(ensure_no_reparse_points(job / kHelperFile));
    if (!copy_executable(*host.files, exe, job / kPreviousFile)) {
      return fail(text(messages::kCannotBackUp));
    }
    if (!copy_executable(*host.files, exe, job / kHelperFile)) {
      return fail(text(messages::kCannotPrepareHelper));
    }
    const Job record{std::move(*envelope), exe.string(), host.process_id, original.sha256};
    QM_TRY_ASSIGN(job_text, serialize_job(record));
    QM_TRY(write_update_file(job / kJobFile, job_text));
    // The job file is already on disk when the helper starts. If the helper fails to start, only
    // files in the job folder have been written and the launcher itself is untouched.
    if (!host.start_helper(job / kHelperFile)) return fail(text(messages::kCannotStartHelper));
    // busy is set only after a successful hand-over, and it is never cleared here.
    fields.busy = true;
    host.request_exit(0);
    return {};
  }));
  // game_lock is released when this function returns.
  return {};
}

}  // namespace qm::self_update
