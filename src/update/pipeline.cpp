/*
 * Runs one update of the game files as a fixed chain of phases. check_release recovers an
 * unfinished journaled install, fetches and verifies the signed release, and refuses a rollback
 * against the receipt. find_changed_files brings parked optional mods back and hashes the local
 * files. The changed entries are then downloaded, staged as numbered part files, hashed again, and
 * installed under the journal. The status handle carries phase and progress throughout, the asset
 * cache gathers verified stamps, and every disk change goes through environment.files.
 */
#include "update/pipeline.h"

#include <algorithm>
#include <cerrno>

#include "platform/file.h"
#include "platform/file_metadata.h"
#include "platform/own_process.h"
#include "update/base/file_helpers.h"
#include "update/base/messages.h"
#include "update/base/release_client.h"
#include "update/base/release_path.h"
#include "update/download/download.h"
#include "update/journal.h"
#include "update/manifest_fetch.h"
#include "update/optional_mods/mods.h"

namespace qm::update {
namespace {

namespace fs = std::filesystem;

// Worker count for hashing the local files: the usable processor count held to 1..4, so 16
// processors give 4 and a count of 0 still gives 1.
std::size_t thread_budget() {
  return std::clamp<std::size_t>(platform::usable_processor_count(), 1, 4);
}

// The release the receipt records, with its verified manifest; it is the side the offered release
// is compared against, and the previous release in the journal.
struct Installed {
  SignedRelease release;
  Manifest manifest;
};

Result<std::optional<Installed>> read_installed(const fs::path& data_root,
                                                const ReleaseChannel& channel) {
  QM_TRY_ASSIGN(path, resolve_managed_path(data_root, ".quelmarin/receipt.json"));
  const auto text = platform::read_file(path.string());
  if (!text) return fail(messages::kReceiptUnavailable);
  // A receipt that cannot be read fails the run, while an empty inner value means nothing is
  // installed yet, which is how a first install proceeds.
  if (!*text) return std::optional<Installed>();
  auto release = read_signed_release(**text);
  if (!release) return fail(messages::kBadReceipt);
  // Checked as a record: the signature must still hold, but the installability rules for offered
  // releases do not apply to a release that was already accepted.
  QM_TRY_ASSIGN(manifest, verify_signed_release(*release, channel, ReleaseUse::kRecord));
  return std::optional<Installed>(Installed{std::move(*release), std::move(manifest)});
}

Result<void> check_rollback(const SignedRelease& next, const Manifest& next_manifest,
                            const std::optional<Installed>& installed) {
  // With no receipt any signed release passes, and so does a higher sequence. With installed 7,
  // offered 8 passes and offered 6 is refused; offered 7 passes only as the very same manifest.
  if (!installed) return {};
  const std::uint64_t installed_sequence = installed->manifest.sequence;
  if (next_manifest.sequence > installed_sequence) return {};
  // Equal canonical texts are equal manifests; both sides passed the strict schema, so no
  // number is written as 1 on one side and 1.0 on the other.
  if (next_manifest.sequence == installed_sequence &&
      next_manifest.version == installed->manifest.version &&
      next.manifest_text == installed->release.manifest_text) {
    return {};
  }
  return fail(messages::kRollbackRefused);
}

// The Java runtime's files are programs (bin/java, lib/jspawnhelper). The mode is set before the
// file is stamped and installed; it changes neither the size nor the times the stamp holds.
Result<void> mark_runtime_executable(const Entry& entry, const fs::path& file,
                                     platform::FileOperations& files) {
  if (!entry.path.starts_with("runtime/java-21/")) return {};
  std::error_code error;
  const fs::file_status status = fs::symlink_status(file, error);
  // symlink_status does not follow links, so a link or a missing file fails staging instead of
  // having another file's mode changed.
  if (error || status.type() != fs::file_type::regular) return fail(messages::kCannotStage);
  constexpr fs::perms kExecutable =
      fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  // A file already executable for owner, group and others is left alone and costs no write.
  if ((status.permissions() & kExecutable) == kExecutable) return {};
  // The execute bits are added to the present mode: 0644 becomes 0755, and 0700 becomes 0711.
  const auto mode = static_cast<unsigned>(status.permissions() | kExecutable);
  if (!files.set_permissions(file, mode)) return fail(messages::kCannotStage);
  return {};
}

// Files that were not fetched in this run keep whatever mode they have, and one may have lost
// its execute bits (an older launcher restored it from a backup without them): every run puts
// them back, or the release would be ready and the launch would still fail.
Result<void> keep_runtime_executable(const fs::path& data_root, const Manifest& manifest,
                                     platform::FileOperations& files) {
  for (const Entry& entry : manifest.files) {
    if (!entry.path.starts_with("runtime/java-21/")) continue;
    QM_TRY_ASSIGN(path, resolve_managed_path(data_root, entry.path));
    QM_TRY(mark_runtime_executable(entry, path, files));
  }
  return {};
}

// Places each fetched entry i's downloaded part, named by its sha256, as staging/i.part, so the
// position in `fetch` is the only link between a staged file and its entry. check_staged reads the
// files back by that index. Execute bits are set here, before check_staged takes its stamps.
Result<void> stage(const fs::path& data_root, std::span<const Entry> fetch, const fs::path& staging,
                   platform::FileOperations& files) {
  for (std::size_t i = 0; i < fetch.size(); ++i) {
    const Entry& entry = fetch[i];
    QM_TRY_ASSIGN(
        part, resolve_managed_path(data_root, ".quelmarin/downloads/" + entry.sha256 + ".part"));
    const fs::path staged = staging / (std::to_string(i) + ".part");
    // A seed becomes the player's file; it must not share its blocks with the part.
    if (entry.mode == EntryMode::kSeed || !files.make_hard_link(part, staged)) {
      if (!files.copy_flushed(part, staged)) return fail(messages::kCannotStage);
    }
    QM_TRY(mark_runtime_executable(entry, staged, files));
  }
  return {};
}

// Hashes every staged file against its entry between two stamps. A mismatch, or a file that
// changed while it was read, fails with the same message. Only the earlier stamp, proven to belong
// to the hashed bytes, goes into the cache.
Result<void> check_staged(std::span<const Entry> fetch, const fs::path& staging,
                          AssetCache& cache) {
  for (std::size_t i = 0; i < fetch.size(); ++i) {
    const fs::path staged = staging / (std::to_string(i) + ".part");
    QM_TRY_ASSIGN(before, file_stamp(staged));
    QM_TRY_ASSIGN(matches, check_file_hash(staged, fetch[i]));
    if (!matches) return fail(messages::kStagedHashMismatch);
    QM_TRY_ASSIGN(after, file_stamp(staged));
    if (after != before) return fail(messages::kStagedHashMismatch);
    record_verified_file(cache, fetch[i], before);
  }
  return {};
}

// Checking: the signed release the backend offers, held against what is installed now.
struct CheckedRelease {
  ReleaseClient client;
  SignedRelease release;
  Manifest manifest;
  std::optional<Installed> installed;
};

Result<CheckedRelease> check_release(const fs::path& data_root, const ReleaseChannel& channel,
                                     UpdateStatusHandle& status,
                                     const UpdateEnvironment& environment) {
  status.replace(
      UpdateStatus{.phase = UpdatePhase::kChecking, .message = std::string(messages::kChecking)});
  if (!is_allowed_release_url(channel.manifest_url)) {
    return fail(messages::kReleaseUrlNotHttps);
  }
  QM_TRY_ASSIGN(state, resolve_managed_path(data_root, ".quelmarin"));
  if (!environment.files.make_directories(state)) return fail(messages::kCannotPrepareState);
  // Recovery runs before the receipt is read: undoing an unfinished install rewrites or removes
  // the receipt, so reading it first could compare against a release that is no longer there.
  QM_TRY(recover_update(data_root, channel, environment.files));

  QM_TRY_ASSIGN(client, ReleaseClient::build(environment.config, environment.sleeper));
  QM_TRY_ASSIGN(body, fetch_manifest(client, channel));
  auto release = read_signed_release(body);
  if (!release) return fail(messages::kBadSignedManifest);
  QM_TRY_ASSIGN(manifest, verify_signed_release(*release, channel));
  QM_TRY_ASSIGN(installed, read_installed(data_root, channel));
  QM_TRY(check_rollback(*release, manifest, installed));
  status.update([&](UpdateStatus& s) {
    s.version = manifest.version;
    s.total_files = manifest.files.size();
  });
  return CheckedRelease{std::move(client), std::move(*release), std::move(manifest),
                        std::move(installed)};
}

// The files of the release that are missing or differ here, after the switched-off mods came
// back so that they are checked like every other file.
Result<std::vector<Entry>> find_changed_files(const fs::path& data_root,
                                              const CheckedRelease& checked,
                                              UpdateStatusHandle& status, AssetCache& cache,
                                              const UpdateEnvironment& environment) {
  // Each managed path of the installed release gets one restore call, and paths that are no parked
  // optional-mod jar are ignored. Without a receipt, no restore is tried.
  if (checked.installed) {
    for (const Entry& entry : checked.installed->manifest.files) {
      if (entry.mode == EntryMode::kManaged) {
        QM_TRY(optional_mods::restore_disabled_mod(data_root, entry.path, environment.files));
      }
    }
  }
  // The result is the list of entries to download. An empty list still goes through staging,
  // checking and install.
  return verify_local_files(data_root, checked.manifest.files, status, thread_budget(), cache);
}

// Entries of the installed release that the new one drops. The list is empty on a first install,
// and seeds never count, as is_obsolete_entry takes only managed entries.
std::vector<Entry> obsolete_entries(const CheckedRelease& checked) {
  std::set<std::string> new_paths;
  for (const Entry& entry : checked.manifest.files) new_paths.insert(entry.path);
  std::vector<Entry> obsolete;
  if (checked.installed) {
    for (const Entry& entry : checked.installed->manifest.files) {
      if (is_obsolete_entry(entry, new_paths)) obsolete.push_back(entry);
    }
  }
  return obsolete;
}

// An empty staging folder with its backup folder.
Result<fs::path> prepare_staging(const fs::path& data_root, platform::FileOperations& files) {
  QM_TRY_ASSIGN(staging, resolve_managed_path(data_root, ".quelmarin/staging"));
  // Leftovers of an earlier run are removed first, so staged indices from another fetch list can
  // never be taken for this run's.
  if (exists_here(staging) && !files.remove_tree(staging)) {
    return fail(messages::kCannotClearStaging);
  }
  if (!files.make_directories(staging / "backup")) {
    return fail(messages::kCannotPrepareStaging);
  }
  return staging;
}

// Downloading: every changed file into the download folder, then staged as "{i}.part".
Result<void> download_changed_files(const fs::path& data_root, const ReleaseClient& client,
                                    std::span<const Entry> fetch, const fs::path& staging,
                                    UpdateStatusHandle& status, platform::FileOperations& files) {
  // The byte total sizes the progress before the first download: files of 10, 20 and 30 bytes give
  // 60.
  std::uint64_t fetch_bytes = 0;
  for (const Entry& entry : fetch) fetch_bytes += entry.size;
  status.update([&](UpdateStatus& s) {
    s.changed_files = fetch.size();
    s.total_bytes = fetch_bytes;
  });
  set_update_phase(status, UpdatePhase::kDownloading, messages::kDownloading);
  QM_TRY_ASSIGN(downloads, resolve_managed_path(data_root, ".quelmarin/downloads"));
  if (!files.make_directories(downloads)) return fail(messages::kCannotMakeDownloads);
  QM_TRY(download_files(data_root, client, fetch, status, files));
  return stage(data_root, fetch, staging, files);
}

// Applying: the staged files replace the installed ones under the journal, and the receipt
// records the new release.
Result<void> install_release(const fs::path& data_root, const ReleaseChannel& channel,
                             const CheckedRelease& checked, std::span<const Entry> fetch,
                             const fs::path& staging, UpdateStatusHandle& status, AssetCache& cache,
                             platform::FileOperations& files) {
  const std::vector<Entry> obsolete = obsolete_entries(checked);
  QM_TRY_ASSIGN(receipt, resolve_managed_path(data_root, ".quelmarin/receipt.json"));
  // The journal keeps both releases in their envelope form.
  QM_TRY_ASSIGN(envelope, to_envelope(checked.release));
  std::optional<Envelope> previous;
  if (checked.installed) {
    QM_TRY_ASSIGN(installed_envelope, to_envelope(checked.installed->release));
    previous = std::move(installed_envelope);
  }
  // The plan points at `envelope` and `previous`, which live in this function, so it is valid only
  // during the install call below.
  const InstallPlan plan{.target = &envelope,
                         .target_manifest = &checked.manifest,
                         .previous = previous ? &*previous : nullptr,
                         .fetch = fetch,
                         .obsolete = obsolete,
                         .staging = staging,
                         .receipt = receipt};
  QM_TRY(install_staged_release(data_root, channel, status, cache, plan, files));
  // Runs after the install over the whole manifest, so runtime files this run did not fetch also
  // regain lost execute bits.
  return keep_runtime_executable(data_root, checked.manifest, files);
}

}  // namespace

bool is_obsolete_entry(const Entry& installed, const std::set<std::string>& new_paths) {
  return installed.mode == EntryMode::kManaged && !new_paths.contains(installed.path);
}

Result<std::string> update_game_files(const fs::path& data_root, const ReleaseChannel& channel,
                                      UpdateStatusHandle& status, AssetCache& cache,
                                      const UpdateEnvironment& environment) {
  platform::FileOperations& files = environment.files;
  // Each phase returns at its first failure and nothing after it runs; run_update turns the
  // returned text into the status message.
  QM_TRY_ASSIGN(checked, check_release(data_root, channel, status, environment));
  QM_TRY_ASSIGN(fetch, find_changed_files(data_root, checked, status, cache, environment));
  QM_TRY_ASSIGN(staging, prepare_staging(data_root, files));
  QM_TRY(download_changed_files(data_root, checked.client, fetch, staging, status, files));
  set_update_phase(status, UpdatePhase::kVerifying, messages::kVerifying);
  QM_TRY(check_staged(fetch, staging, cache));
  QM_TRY(install_release(data_root, channel, checked, fetch, staging, status, cache, files));
  set_update_phase(status, UpdatePhase::kReady, messages::kReady);
  return checked.manifest.version;
}

Result<std::unique_ptr<AssetCache>> run_update(const fs::path& data_root,
                                               const ReleaseChannel& channel,
                                               UpdateStatusHandle& status, bool full_check,
                                               const UpdateEnvironment& environment) {
  // The cache is loaded first, with full_check and the clock passed to its loader, and the run
  // fills it as files are verified.
  auto cache = load_asset_index(data_root, full_check, environment.clock);
  auto version = update_game_files(data_root, channel, status, *cache, environment);
  // On failure the cache is dropped unsaved, and the status shows the failed phase with the same
  // text that is returned.
  if (!version) {
    set_update_phase(status, UpdatePhase::kFailed, version.error());
    return fail(version.error());
  }
  // Only a finished update stamps the version into the cache and saves it.
  cache->version = *version;
  save_asset_index(*cache, data_root, environment.files);
  return cache;
}

}  // namespace qm::update
