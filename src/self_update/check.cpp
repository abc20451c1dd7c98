/*
 * Runs the launcher's self-update check. fetch_launcher_update downloads the signed update
 * document through a size-capped sink, verifies it against the update key and the stored receipt,
 * and advances the receipt. launcher_update_check then builds the reply from the manifest and
 * scans the job folders for a started, unconfirmed install of the same document. Only a fully
 * successful check stores the envelope and manifest in the runtime's last_check and clears
 * job_folder. A check refuses to start while the runtime is busy.
 */
#include "self_update/check.h"

#include <algorithm>
#include <vector>

#include "common/json_write.h"
#include "common/utf8.h"
#include "platform/file.h"
#include "self_update/client.h"
#include "self_update/folder.h"
#include "self_update/messages.h"

namespace qm::self_update {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kMaxDocument = 65536;
constexpr std::uintmax_t kMaxJobFile = 65536;

// Keeps at most one byte more than a document may have, so an endless body costs nothing.
class DocumentSink final : public UpdateBodySink {
 public:
  Result<void> on_body(std::string_view bytes) override {
    // body_ holds at most kMaxDocument bytes until the append that crosses the limit. For example,
    // with 65530 held and 10 arriving, room is 7, 65537 bytes are kept and the document is too
    // large.
    const std::size_t room = kMaxDocument + 1 - body_.size();
    body_.append(bytes.substr(0, room));
    if (body_.size() > kMaxDocument) {
      too_large_ = true;
      // The error stops the transfer, which the client reports as kBroken; too_large_ lets the
      // caller tell this case from a connection that broke.
      return fail("document too large");
    }
    return {};
  }
  std::string body_;
  bool too_large_ = false;
};

bool exists_no_follow(const fs::path& path) {
  std::error_code error;
  // symlink_status does not follow links, so a dangling link still counts as present. On error,
  // the status it returns is unknown, and exists gives false.
  return fs::exists(fs::symlink_status(path, error));
}

// Equal manifests: the same canonical text (nlohmann's == would take 1 and 1.0 as equal).
bool same_envelope(const Envelope& a, const Envelope& b) {
  if (a.signature != b.signature) return false;
  auto left = serialize_signed_envelope(a);
  auto right = serialize_signed_envelope(b);
  // If either side fails to serialize, the manifests count as different.
  return left && right && *left == *right;
}

}  // namespace

std::string serialize_update_info(const LauncherUpdateInfo& info) {
  nlohmann::ordered_json value;
  value["available"] = info.available;
  value["version"] = info.version;
  value["mandatory"] = info.mandatory;
  value["automatic"] = info.automatic;
  value["message"] = info.message;
  return dump_compact(value);
}

Result<std::pair<Envelope, Manifest>> fetch_launcher_update(const Config& config,
                                                            const platform::Environment& env,
                                                            BuildUpdateClient build_client) {
  QM_TRY_ASSIGN(updater, updater_dir(env));
  QM_TRY_ASSIGN(client, update_http_client(config, build_client));
  DocumentSink body;
  // The URL is the backend base without its trailing slash, followed by launcher_update_path.
  switch (client.get(api_text(config) + config.launcher_update_path, body)) {
    case Transfer::kRefused:
      return fail(text(messages::kCheckUnavailable));
    case Transfer::kBroken:
      return fail(
          text(body.too_large_ ? messages::kManifestTooLarge : messages::kCannotReadManifest));
    case Transfer::kDone:
      break;
  }
  // The document is parsed and verified before the receipt is touched, so a rejected document
  // never advances the receipt.
  QM_TRY_ASSIGN(envelope, parse_envelope(body.body_));
  QM_TRY_ASSIGN(receipt, read_receipt(updater));
  QM_TRY_ASSIGN(manifest, verify_with_update_key(envelope, config.version, receipt, config));
  // Verification has already refused a sequence or version below the receipt's, so the receipt
  // only moves forward.
  const Receipt advanced{manifest.sequence, manifest.version};
  // Rewriting an unchanged receipt would only widen the window in which a cut-off write leaves
  // its sibling behind.
  if (advanced != receipt) {
    QM_TRY(write_update_file(updater / kReceiptFile, serialize_receipt(advanced)));
  }
  return std::pair{std::move(envelope), std::move(manifest)};
}

Result<bool> find_unfinished_install(const fs::path& updater, const Envelope& envelope) {
  std::vector<fs::path> jobs;
  std::error_code error;
  fs::directory_iterator it(updater, error);
  if (error) return fail(text(messages::kCannotScanInstalls));
  // increment reports failure through error instead of throwing. error is checked on each pass and
  // again after the loop, because a failing increment also ends the iteration.
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return fail(text(messages::kCannotScanInstalls));
    const std::string name = it->path().filename().string();
    // Names without the job prefix, or not valid UTF-8, are skipped rather than refused.
    if (name.starts_with(kJobPrefix) && is_valid_utf8(name)) jobs.push_back(it->path());
  }
  if (error) return fail(text(messages::kCannotScanInstalls));
  std::sort(jobs.begin(), jobs.end());
  for (const fs::path& job : jobs) {
    const fs::path job_file = job / kJobFile;
    const fs::path ready = job / kReadyFile;
    // All three paths are checked for reparse points before any existence test, so a link at any
    // of them fails the whole check.
    QM_TRY(ensure_no_reparse_points(job));
    QM_TRY(ensure_no_reparse_points(job_file));
    QM_TRY(ensure_no_reparse_points(ready));
    // A folder with a ready marker, or without a job file, is passed over.
    if (exists_no_follow(ready)) continue;
    if (!exists_no_follow(job_file)) continue;
    const std::uintmax_t size = fs::file_size(job_file, error);
    if (error) return fail(text(messages::kInstallHistoryUnavailable));
    // A file over 64 KiB is reported as damaged, not as unreadable.
    if (size > kMaxJobFile) return fail(text(messages::kInstallHistoryDamaged));
    auto bytes = platform::read_file(job_file.string(), kMaxJobFile);
    if (!bytes || !*bytes) return fail(text(messages::kInstallHistoryUnavailable));
    auto parsed = parse_job(**bytes);
    if (!parsed) return fail(text(messages::kInstallHistoryDamaged));
    // The first folder, in name order, that holds exactly this document settles the answer; an
    // unreadable or damaged job in an earlier folder fails the whole check.
    if (same_envelope(parsed->envelope, envelope)) return true;
  }
  return false;
}

Result<LauncherUpdateInfo> launcher_update_check(Runtime& runtime, const Config& config,
                                                 const platform::Environment& env,
                                                 BuildUpdateClient build_client) {
  // The check refuses while the runtime's shared fields say busy.
  if (runtime.fields.get().busy) return fail(text(messages::kAlreadyRunning));
  // fetched starts as the generic failure, and any exception from the fetch maps to kCheckFailed,
  // so a throw never leaves the command.
  Result<std::pair<Envelope, Manifest>> fetched = fail(text(messages::kCheckFailed));
  try {
    fetched = fetch_launcher_update(config, env, build_client);
  } catch (...) {
    return fail(text(messages::kCheckFailed));
  }
  if (!fetched) return fail(fetched.error());
  auto& [envelope, manifest] = *fetched;
  LauncherUpdateInfo info;
  // Any difference in version text counts as available; verification has already refused a version
  // below the running one.
  info.available = manifest.version != config.version;
  info.version = manifest.version;
  info.mandatory = manifest.mandatory;
  QM_TRY_ASSIGN(updater, updater_dir(env));
  QM_TRY_ASSIGN(unfinished, find_unfinished_install(updater, envelope));
  // An unfinished install of this same document turns automatic off and selects the
  // unfinished-install message.
  info.automatic = !unfinished;
  if (!info.available) {
    info.message = text(messages::kUpToDate);
  } else if (unfinished) {
    info.message = text(messages::kUnfinishedInstall);
  } else {
    info.message = text(messages::kUpdateAvailable);
  }
  // Reached only after every step above succeeded, so a failed check leaves the previous
  // last_check in place; job_folder is cleared along with it.
  runtime.fields.update([&](Runtime::Fields& fields) {
    fields.last_check = std::move(*fetched);
    fields.job_folder.reset();
  });
  return info;
}

}  // namespace qm::self_update
