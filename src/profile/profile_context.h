#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "account/signed_in_account.h"
#include "common/config.h"
#include "common/result.h"
#include "platform/credential_store.h"

namespace qm::profile {

// Joins a relative path under the data root, refusing one that passes through a symbolic link
// (the update's rule for managed paths).
using ResolveManagedPath = std::function<Result<std::filesystem::path>(
    const std::filesystem::path& root, std::string_view relative)>;

// What the profile commands work with.
struct ProfileContext {
  const Config& config;
  platform::CredentialStore& store;
  account::SignedInAccount& signed_in;
  // None when the data root cannot be found; the avatar cache is then skipped.
  std::optional<std::filesystem::path> data_root;
  ResolveManagedPath resolve_managed_path;
  // The whole skin download, connection included.
  std::chrono::milliseconds skin_timeout{6000};
};

}  // namespace qm::profile
