#pragma once

#include <optional>
#include <string_view>

#include "common/result.h"
#include "device/stored_device.h"
#include "platform/credential_store.h"

namespace qm::device {

// The stored device of `target`: none when nothing is stored; "Secure credential storage
// unavailable" when the store cannot be read (a locked keyring included, never taken for
// "nothing stored"); "Invalid secure credential" when the stored bytes are no record. A bad
// record is left where it is: the caller decides.
Result<std::optional<StoredDevice>> load_device_credential(platform::CredentialStore& store,
                                                           std::string_view target,
                                                           platform::Prompt prompt);

// Replaces what is stored under `target`. "Invalid credential size" (nothing written) when the
// record is longer than 2560 bytes; "Secure credential storage failed" when the store refuses.
Result<void> store_device_credential(platform::CredentialStore& store, std::string_view target,
                                     const StoredDevice& device);

// Removes what is stored under `target`, succeeding when nothing was; "Secure credential
// removal failed" otherwise.
Result<void> delete_device_credential(platform::CredentialStore& store, std::string_view target,
                                      platform::Prompt prompt);

}  // namespace qm::device
