#pragma once

#include <optional>
#include <string>

#include "common/result.h"
#include "common/url.h"
#include "device/stored_device.h"
#include "profile/profile_context.h"

namespace qm::profile {

using device::StoredDevice;

// The checked backend base and the stored device the profile requests are made with.
struct ProfileDevice {
  Url base;
  std::string target;
  std::optional<StoredDevice> device;  // none when nothing usable is stored
};

// Checks the base and loads its credential without asking to unlock the keyring. `device` is
// none when nothing is stored, or the credential is for another base, awaits revocation or has
// no UUID as id (the secret's form is left to the HTTP layer's header check). Store and base
// failures pass through.
Result<ProfileDevice> load_profile_device(const ProfileContext& context);

// Whether `device` is one the profile requests may use for `base_text`.
bool is_profile_device(const StoredDevice& device, const std::string& base_text);

}  // namespace qm::profile
