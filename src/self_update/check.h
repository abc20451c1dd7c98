#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "common/config.h"
#include "common/result.h"
#include "platform/environment.h"
#include "self_update/client.h"
#include "self_update/document.h"
#include "self_update/runtime.h"

namespace qm::self_update {

// The reply of the update check, in its key order.
struct LauncherUpdateInfo {
  bool available = false;
  std::string version;
  bool mandatory = false;
  bool automatic = true;
  std::string message;
};

std::string serialize_update_info(const LauncherUpdateInfo& info);

// Fetches, reads and verifies the update document and advances the receipt to it.
Result<std::pair<Envelope, Manifest>> fetch_launcher_update(
    const Config& config, const platform::Environment& env,
    BuildUpdateClient build_client = &UpdateClient::build);

// Whether a job folder holds a started and unconfirmed install of exactly this document. Folders
// are examined in name order, so the outcome does not depend on the file system's listing order.
Result<bool> find_unfinished_install(const std::filesystem::path& updater,
                                     const Envelope& envelope);

// The command `launcher_update_check`; a blocking body, run on the pool.
Result<LauncherUpdateInfo> launcher_update_check(
    Runtime& runtime, const Config& config, const platform::Environment& env,
    BuildUpdateClient build_client = &UpdateClient::build);

}  // namespace qm::self_update
