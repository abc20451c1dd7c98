/*
 * Runs in the newly started launcher to confirm an update. It looks for the ready switch, accepts
 * the named job folder only if it sits directly in the updater folder, and reads and parses the
 * job. It then verifies the job's envelope again against the version that envelope names. It
 * writes "ready" only when this executable is the job's target and the verified version is the one
 * running.
 */
#include "self_update/ready.h"

#include <filesystem>

#include "platform/file.h"
#include "self_update/document.h"
#include "self_update/folder.h"
#include "self_update/helper.h"
#include "self_update/messages.h"

namespace qm::self_update {
namespace fs = std::filesystem;
namespace {

// The version the job's document names: the manifest's "version" text, in its object form or as
// the third value of its positional form (which the check, the download and the install accept
// too, so a valid update in that form must not fail here).
std::string manifest_version(const nlohmann::json& manifest) {
  const nlohmann::json* value = nullptr;
  if (manifest.is_object()) {
    auto found = manifest.find("version");
    if (found != manifest.end()) value = &*found;
  } else if (manifest.is_array() && manifest.size() == 9) {
    // The positional form is accepted only with exactly nine values, and the version is the third.
    value = &manifest[2];
  }
  // A missing or non-string version becomes an empty string rather than an error; the verification
  // that follows receives it as is.
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

}  // namespace

Result<void> launcher_update_ready(const Config& config, const platform::Environment& env,
                                   std::span<const std::string> argv,
                                   const std::function<OsResult<std::string>()>& executable_path) {
  auto exe = executable_path();
  if (!exe) return fail(text(messages::kLauncherNotFound));
  const std::string_view prefix = kReadySwitch;
  const std::string* argument = nullptr;
  for (const std::string& candidate : argv) {
    // The first argument with the prefix wins; any later ones are ignored.
    if (candidate.starts_with(prefix)) {
      argument = &candidate;
      break;
    }
  }
  // Without the switch this is an ordinary start, so the command succeeds and does nothing.
  if (argument == nullptr) return {};
  const fs::path job_folder = argument->substr(prefix.size());
  QM_TRY(ensure_no_reparse_points(job_folder));
  QM_TRY_ASSIGN(updater, updater_dir(env));
  // A folder elsewhere, or nested deeper inside the updater folder, is refused.
  if (!is_directly_in(job_folder, updater)) return fail(text(messages::kBadUpdateState));
  QM_TRY(ensure_no_reparse_points(job_folder / kJobFile));
  auto bytes = platform::read_file((job_folder / kJobFile).string());
  if (!bytes || !*bytes) return fail(text(messages::kNoUpdateState));
  auto job = parse_job(**bytes);
  if (!job) return fail(text(messages::kBadState));
  const std::string version = manifest_version(job->envelope.manifest);
  QM_TRY_ASSIGN(updater_again, updater_dir(env));
  QM_TRY_ASSIGN(receipt, read_receipt(updater_again));
  QM_TRY_ASSIGN(key, update_key(config));
  QM_TRY_ASSIGN(manifest,
                verify_update_envelope(job->envelope, version, receipt, key, true, config));
  // The paths are compared as given, with no normalization.
  if (fs::path(*exe) != fs::path(job->target) || manifest.version != config.version) {
    return fail(text(messages::kVersionMismatch));
  }
  return write_update_file(job_folder / kReadyFile, manifest.version);
}

}  // namespace qm::self_update
