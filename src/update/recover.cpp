#include <ranges>
#include <string>

#include "platform/file.h"
#include "update/base/file_helpers.h"
#include "update/base/messages.h"
#include "update/base/release_path.h"
#include "update/journal.h"

namespace qm::update {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBackupPrefix = ".quelmarin/staging/backup/";

std::optional<Envelope> read_receipt(const fs::path& path) {
  auto text = platform::read_file(path.string());
  if (!text || !*text) return std::nullopt;
  auto envelope = read_envelope_text(**text);
  if (!envelope) return std::nullopt;
  return std::move(*envelope);
}

Result<void> undo_change(const fs::path& data_root, const Change& change,
                         platform::FileOperations& files) {
  QM_TRY_ASSIGN(path, resolve_managed_path(data_root, change.path));
  if (!change.backup) {
    if (exists_following_links(path) && !files.remove_file(path)) {
      return fail(messages::kRecoveryRemovalFailed);
    }
    return {};
  }
  if (change.backup->size() < kBackupPrefix.size() || !change.backup->starts_with(kBackupPrefix)) {
    return fail(messages::kRecoveryBadBackup);
  }
  QM_TRY_ASSIGN(backup, resolve_managed_path(data_root, *change.backup));
  if (!exists_following_links(backup)) return {};
  QM_TRY_ASSIGN(restore, resolve_managed_path(data_root, ".quelmarin/staging/restore.part"));
  // The backup itself stays, so an interrupted recovery can start over.
  if (files.copy_flushed(backup, restore)) {
    if (!files.rename_replace(restore, path)) return fail(messages::kRecoveryRenameFailed);
    return {};
  }
  // No room for a copy (a full disk, or no inodes left, which is how an apply usually fails): the
  // backup itself moves into place, as a rename needs no new space. Recovery stays repeatable: a
  // change whose backup is gone is skipped, and its file already holds the backup's bytes.
  (void)files.remove_file(restore);
  if (!files.rename_replace(backup, path)) return fail(messages::kRecoveryCopyFailed);
  return {};
}

}  // namespace

Result<void> recover_update(const fs::path& data_root, const ReleaseChannel& channel,
                            platform::FileOperations& files) {
  QM_TRY_ASSIGN(journal_path, resolve_managed_path(data_root, ".quelmarin/journal.json"));
  if (!exists_following_links(journal_path)) return {};
  auto text = platform::read_file(journal_path.string());
  if (!text || !*text) return fail(messages::kCannotReadJournal);
  auto read = read_journal(**text);
  if (!read) return fail(messages::kBadJournal);
  const Journal& journal = *read;

  // A journal that the release key did not sign is never acted upon.
  QM_TRY_ASSIGN(target, verify_release_envelope(journal.target, channel, ReleaseUse::kRecord));
  std::optional<Manifest> previous;
  if (journal.previous) {
    QM_TRY_ASSIGN(manifest,
                  verify_release_envelope(*journal.previous, channel, ReleaseUse::kRecord));
    previous = std::move(manifest);
  }
  const auto allowed = collect_managed_paths(previous ? &*previous : nullptr, target);

  QM_TRY_ASSIGN(receipt_path, resolve_managed_path(data_root, ".quelmarin/receipt.json"));
  const auto receipt = read_receipt(receipt_path);
  if (journal.committed && receipt && same_envelope(journal.target, *receipt)) {
    if (!files.remove_file(journal_path)) return fail(messages::kCannotFinishRecovery);
    return {};
  }

  for (const auto& change : std::views::reverse(journal.changes)) {
    if (!allowed.contains(change.path) || !is_allowed_release_path(change.path, kModeManaged)) {
      return fail(messages::kRecoveryNotAllowed);
    }
    QM_TRY(undo_change(data_root, change, files));
  }

  if (!journal.previous) {
    if (exists_here(receipt_path) && !files.remove_file(receipt_path)) {
      return fail(messages::kRecoveryReceiptFailed);
    }
  } else {
    std::string bytes;
    QM_TRY(serialize_envelope(*journal.previous, bytes));
    // An apply that failed before its last step left the old receipt in place; writing it again
    // would need a new file, which a full disk may not allow.
    const auto current = platform::read_file(receipt_path.string());
    if (!current || !*current || **current != bytes) {
      QM_TRY(write_file_atomically(receipt_path, bytes, files));
    }
  }
  if (!files.remove_file(journal_path)) return fail(messages::kCannotFinishRecovery);
  return {};
}

}  // namespace qm::update
