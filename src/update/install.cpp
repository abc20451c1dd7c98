/*
 * Applies a staged release under a journal, so that an interrupted switch can be finished or
 * undone. install_staged_release first backs up each managed file the release will replace or
 * remove, then writes the journal uncommitted. It moves the staged files into place, deletes
 * obsolete ones and writes the receipt, then rewrites the journal as committed. Only after that
 * are the journal, the staging folder and leftover download parts deleted. A failed apply or a
 * failed commit write hands over to recover_update.
 */
#include <cerrno>
#include <string>

#include "platform/file_metadata.h"
#include "update/base/file_helpers.h"
#include "update/base/messages.h"
#include "update/base/release_path.h"
#include "update/journal.h"

namespace qm::update {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kJournalPath = ".quelmarin/journal.json";
constexpr std::string_view kBackupFolder = ".quelmarin/staging/backup/";

// Metadata of what `path` leads to; empty when it is missing or cannot be examined.
std::optional<platform::FileMetadata> metadata_following_links(const fs::path& path) {
  auto metadata = platform::file_metadata(path.string(), platform::Links::kFollow);
  if (!metadata) return std::nullopt;
  return *metadata;
}

// On a case-insensitive folder (vfat, casefold) an obsolete "Foo.jar" and the new "foo.jar" are
// one file: deleting the old name would delete the new file.
bool is_same_file_as_new_entry(const fs::path& data_root, const fs::path& obsolete_path,
                               const Entry& obsolete, const Manifest& target) {
  const std::string folded = ascii_lower(obsolete.path);
  for (const Entry& entry : target.files) {
    // The entry with the identical path is skipped. For example, obsolete "mods/Foo.jar" and
    // target "mods/foo.jar" fold alike, and the obsolete name is kept only if both paths reach the
    // same file identity.
    if (entry.path == obsolete.path || ascii_lower(entry.path) != folded) continue;
    const auto path = resolve_managed_path(data_root, entry.path);
    if (!path) continue;
    const auto a = metadata_following_links(*path);
    const auto b = metadata_following_links(obsolete_path);
    if (a && b && a->identity == b->identity) return true;
  }
  return false;
}

Result<std::vector<Change>> make_backups(const fs::path& data_root, const InstallPlan& plan,
                                         platform::FileOperations& files) {
  std::vector<Change> changes;
  const auto back_up = [&](const Entry& entry) -> Result<void> {
    QM_TRY_ASSIGN(path, resolve_managed_path(data_root, entry.path));
    const auto metadata = metadata_following_links(path);
    // A missing file is recorded with no backup, which marks in the journal that the file did not
    // exist before.
    if (!metadata) {
      changes.push_back({entry.path, std::nullopt});
      return {};
    }
    // Anything other than a regular file, such as a folder, stops the backup.
    if (metadata->kind != platform::FileKind::kRegular) return fail(messages::kManagedPathNotFile);
    // Backups are numbered by the change count so far, missing files included. A missing first
    // entry and an existing second one give change 0 with no backup and then
    // ".quelmarin/staging/backup/1".
    const std::string backup = std::string(kBackupFolder) + std::to_string(changes.size());
    QM_TRY_ASSIGN(backup_path, resolve_managed_path(data_root, backup));
    if (!files.copy_flushed(path, backup_path)) return fail(messages::kCannotBackUp);
    changes.push_back({entry.path, backup});
    return {};
  };
  for (const Entry& entry : plan.fetch) {
    // Seed entries get no backup; only managed fetched entries and all obsolete entries are
    // recorded.
    if (entry.mode == EntryMode::kManaged) QM_TRY(back_up(entry));
  }
  for (const Entry& entry : plan.obsolete) QM_TRY(back_up(entry));
  return changes;
}

Result<void> apply_release(const fs::path& data_root, AssetCache& cache, const InstallPlan& plan,
                           platform::FileOperations& files) {
  for (std::size_t i = 0; i < plan.fetch.size(); ++i) {
    const Entry& entry = plan.fetch[i];
    QM_TRY_ASSIGN(path, resolve_managed_path(data_root, entry.path));
    if (!files.make_directories(path.parent_path())) {
      return fail(messages::kCannotMakeReleaseDir);
    }
    // Staged names follow the position in plan.fetch, so the order of fetch must match the order
    // of staging.
    const fs::path staged = plan.staging / (std::to_string(i) + ".part");
    if (entry.mode == EntryMode::kSeed) {
      const auto linked = files.make_hard_link(staged, path);
      // A seed never overwrites what the player has.
      if (!linked && linked.error().code != EEXIST) return fail(messages::kCannotSeed);
      continue;
    }
    if (!files.rename_replace(staged, path)) return fail(messages::kCannotReplace);
    // Each replaced managed file is confirmed against the cache right after its rename.
    QM_TRY(confirm_installed_file(cache, entry, path));
  }
  for (const Entry& entry : plan.obsolete) {
    QM_TRY_ASSIGN(path, resolve_managed_path(data_root, entry.path));
    // Obsolete paths that already lead nowhere are skipped.
    if (!metadata_following_links(path)) continue;
    if (is_same_file_as_new_entry(data_root, path, entry, *plan.target_manifest)) continue;
    if (!files.remove_file(path)) return fail(messages::kCannotRemoveObsolete);
  }
  std::string receipt;
  // The receipt is written last, after every file change has succeeded.
  QM_TRY(serialize_envelope(*plan.target, receipt));
  return write_file_atomically(plan.receipt, receipt, files);
}

// Parts of earlier runs (a release that moved on, a run killed after its commit) would
// otherwise stay for good; after a commit none of them is needed.
void remove_download_parts(const fs::path& data_root, platform::FileOperations& files) {
  const auto folder = resolve_managed_path(data_root, ".quelmarin/downloads");
  if (!folder) return;
  std::error_code error;
  // An error while listing ends the loop quietly, and failed removals are ignored, since no part
  // is needed after a commit.
  for (const auto& item : fs::directory_iterator(*folder, error)) {
    if (item.path().extension() == ".part" && item.is_regular_file(error)) {
      (void)files.remove_file(item.path());
    }
  }
}

}  // namespace

Result<void> install_staged_release(const fs::path& data_root, const ReleaseChannel& channel,
                                    UpdateStatusHandle& status, AssetCache& cache,
                                    const InstallPlan& plan, platform::FileOperations& files) {
  QM_TRY_ASSIGN(changes, make_backups(data_root, plan, files));
  Journal journal{
      .previous = plan.previous ? std::optional<Envelope>(*plan.previous) : std::nullopt,
      .target = *plan.target,
      .changes = std::move(changes),
      .committed = false};
  QM_TRY_ASSIGN(journal_path, resolve_managed_path(data_root, kJournalPath));
  QM_TRY_ASSIGN(journal_text, serialize_journal(journal));
  // The journal reaches disk before any managed file changes, so a crash during apply leaves
  // enough to roll back.
  QM_TRY(write_file_atomically(journal_path, journal_text, files));
  set_update_phase(status, UpdatePhase::kApplying, messages::kApplying);

  if (auto applied = apply_release(data_root, cache, plan, files); !applied) {
    // If the rollback also fails, the combined message is returned; otherwise the apply's own
    // error is returned.
    if (!recover_update(data_root, channel, files)) return fail(messages::kApplyAndRollbackFailed);
    return applied;
  }

  journal.committed = true;
  QM_TRY_ASSIGN(committed_text, serialize_journal(journal));
  if (!write_file_atomically(journal_path, committed_text, files)) {
    // A rollback failure is returned as it is; a successful rollback still reports the commit as
    // failed.
    QM_TRY(recover_update(data_root, channel, files));
    return fail(messages::kCannotCommit);
  }
  // From here on the release is in place, so these failures are reported without a rollback.
  if (!files.remove_file(journal_path)) return fail(messages::kCannotFinishCommit);
  if (!files.remove_tree(plan.staging)) return fail(messages::kCannotRemoveStaging);
  remove_download_parts(data_root, files);
  return {};
}

}  // namespace qm::update
