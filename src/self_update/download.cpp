/*
 * Downloads the installer named by a verified envelope into a fresh job folder under the updater
 * folder and checks it before the helper may use it. launcher_update_download copies the last
 * check's envelope and manifest from the runtime fields, marks them busy and calls
 * download_installer. download_installer re-verifies the envelope, streams the body through
 * InstallerSink, compares length and SHA-256, renames the file to the installer name and stores
 * the envelope beside it. The busy flag is cleared and the job folder recorded or cleared whatever
 * the outcome.
 */
#include "self_update/download.h"

#include <optional>

#include "common/uuid.h"
#include "platform/file.h"
#include "platform/file_operations.h"
#include "self_update/client.h"
#include "self_update/folder.h"
#include "self_update/messages.h"

namespace qm::self_update {
namespace fs = std::filesystem;
namespace {

// Streams the body into the partial installer and stops one byte past the announced size: an
// endless or oversized reply cannot fill the disk, and the extra byte proves the size wrong.
class InstallerSink final : public UpdateBodySink {
 public:
  InstallerSink(platform::File& file, std::uint64_t limit) : file_(file), limit_(limit) {}

  Result<void> on_body(std::string_view bytes) override {
    // written_ only reaches limit_ on the call that returns the cap failure, so room never wraps.
    // For example, size 10 gives limit 11, and an 11-byte body writes all 11 bytes and stops as
    // capped.
    const std::uint64_t room = limit_ - written_;
    const std::string_view piece = bytes.substr(0, room < bytes.size() ? room : bytes.size());
    if (auto done = file_.write_all(piece); !done) {
      write_failed_ = true;
      return fail(describe(done.error()));
    }
    written_ += piece.size();
    if (written_ >= limit_) {
      capped_ = true;
      return fail("installer longer than announced");
    }
    return {};
  }

  platform::File& file_;
  std::uint64_t limit_;
  std::uint64_t written_ = 0;
  bool capped_ = false;
  bool write_failed_ = false;
};

}  // namespace

Result<fs::path> download_installer(const Config& config, const platform::Environment& env,
                                    const Envelope& envelope, const std::string& installer_url,
                                    const std::string& sha256, std::uint64_t size,
                                    BuildUpdateClient build_client) {
  QM_TRY_ASSIGN(updater, updater_dir(env));
  QM_TRY_ASSIGN(receipt, read_receipt(updater));
  QM_TRY_ASSIGN(key, update_key(config));
  // The envelope is checked again against the receipt and key before any folder is made, so a
  // stale or forged check downloads nothing.
  QM_TRY(verify_update_envelope(envelope, config.version, receipt, key, false, config));

  fs::path job = updater / (kJobPrefix + random_uuid().to_string());
  platform::FileOperations& files = platform::system_file_operations();
  if (!files.make_directory(job, 0700) || !files.set_permissions(job, 0700)) {
    return fail(text(messages::kCannotPrepare));
  }

  const fs::path partial = job / kPartialInstaller;
  // Executable for its owner only: the helper runs it once it is checked and renamed.
  auto file = platform::File::create_new(partial.string(), 0700);
  if (!file) return fail(text(messages::kCannotCreateInstaller));

  QM_TRY_ASSIGN(client, update_http_client(config, build_client));
  // One byte of room past the size lets an oversized body be detected rather than silently cut to
  // fit.
  InstallerSink sink(*file, size + 1);
  switch (client.get(installer_url, sink)) {
    case Transfer::kRefused:
      return fail(text(messages::kDownloadFailed));
    case Transfer::kBroken:
      // A broken transfer is accepted only when the sink ended it at the cap; written_ is then
      // size + 1, which fails the length check below.
      if (!sink.capped_ || sink.write_failed_) return fail(text(messages::kDownloadInterrupted));
      break;
    case Transfer::kDone:
      break;
  }
  if (!file->sync() || !file->close()) return fail(text(messages::kCannotSaveInstaller));
  if (sink.written_ != size) return fail(text(messages::kHashMismatch));

  QM_TRY_ASSIGN(digest, sha256_file(partial));
  // The file is hashed again from disk, so the digest covers the stored bytes and not only what
  // was received.
  if (digest.size != sink.written_ || digest.sha256 != sha256) {
    return fail(text(messages::kHashMismatch));
  }
  if (!files.rename_replace(partial, job / kInstallerFile)) {
    return fail(text(messages::kCannotPlaceInstaller));
  }
  QM_TRY_ASSIGN(stored, serialize_envelope(envelope));
  QM_TRY(write_update_file(job / kEnvelopeFile, stored));
  return job;
}

Result<std::string> launcher_update_download(Runtime& runtime, const Config& config,
                                             const platform::Environment& env,
                                             BuildUpdateClient build_client) {
  Envelope envelope;
  Manifest manifest;
  // Refuses a second download while one runs, and copies the last check so the transfer needs
  // nothing further from the fields.
  QM_TRY(runtime.fields.update([&](Runtime::Fields& fields) -> Result<void> {
    if (fields.busy) return fail(text(messages::kAlreadyRunning));
    if (!fields.last_check) return fail(text(messages::kCheckFirst));
    envelope = fields.last_check->first;
    manifest = fields.last_check->second;
    fields.busy = true;
    return {};
  }));
  Result<fs::path> job = fail(text(messages::kDownloadError));
  // Any exception still reaches the update below, so busy is never left set.
  try {
    job = download_installer(config, env, envelope, manifest.installer_url, manifest.sha256,
                             manifest.size, build_client);
  } catch (...) {
    job = fail(text(messages::kDownloadError));
  }
  runtime.fields.update([&](Runtime::Fields& fields) {
    fields.busy = false;
    if (job) {
      fields.job_folder = *job;
    } else {
      fields.job_folder.reset();
    }
  });
  if (!job) return fail(job.error());
  return text(messages::kDownloaded);
}

}  // namespace qm::self_update
