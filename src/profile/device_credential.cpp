/*
 * Decides which stored device credential the profile commands may use. load_profile_device parses
 * the configured backend base and derives the credential target from its serialized text. It then
 * loads the credential without an unlock prompt, and keeps it only when is_profile_device accepts
 * it for that same serialized base.
 */
#include "profile/device_credential.h"

#include "common/uuid.h"
#include "device/credential.h"
#include "network/backend.h"

namespace qm::profile {

bool is_profile_device(const StoredDevice& device, const std::string& base_text) {
  // The endpoint is compared with the serialized base, the same text the credential target was
  // derived from.
  return device.endpoint == base_text && !device.revoke_pending &&
         parse_uuid(device.device_id).has_value();
}

Result<ProfileDevice> load_profile_device(const ProfileContext& context) {
  QM_TRY_ASSIGN(base, network::parse_backend_base(context.config.backend_base));
  const std::string base_text = base.serialize();
  ProfileDevice loaded{base, device::device_credential_target(base_text), std::nullopt};
  // Polled in the background: never the unlock dialog.
  QM_TRY_ASSIGN(stored, device::load_device_credential(context.store, loaded.target,
                                                       platform::Prompt::kDeny));
  // A credential that fails the check is dropped silently, so the caller just sees no device.
  if (stored && is_profile_device(*stored, base_text)) loaded.device = std::move(stored);
  return loaded;
}

}  // namespace qm::profile
