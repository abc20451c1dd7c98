/*
 * Loads, stores and removes a device's record in the platform credential store. It converts
 * between StoredDevice and the record's text and wipes each text copy of the secret once it is
 * used. Storage errors map to the messages the callers test for.
 */
#include "device/credential.h"

#include <string.h>  // explicit_bzero

#include <string>

#include "device/messages.h"

namespace qm::device {
namespace {

// Overwrites the secret text before its memory goes back to the allocator.
void wipe(std::string& text) {
  // explicit_bzero is used because a plain memset of memory that is freed right after may be
  // dropped as a dead store.
  if (!text.empty()) explicit_bzero(text.data(), text.size());
}

}  // namespace

Result<std::optional<StoredDevice>> load_device_credential(platform::CredentialStore& store,
                                                           std::string_view target,
                                                           platform::Prompt prompt) {
  auto stored = store.load(target, prompt);
  // An outer failure means the store could not be read; it is reported as unavailable, never as
  // empty.
  if (!stored) return fail(messages::kStorageUnavailable);
  // An empty inner optional means nothing is stored: success with no device.
  if (!*stored) return std::optional<StoredDevice>();
  auto device = parse_stored_device(**stored);
  // Wiped before the parse result is checked, so the text is cleared whether or not the record
  // parsed.
  wipe(**stored);
  if (!device) return fail(device.error());
  return std::optional<StoredDevice>(std::move(*device));
}

Result<void> store_device_credential(platform::CredentialStore& store, std::string_view target,
                                     const StoredDevice& device) {
  auto text = write_stored_device(device);
  if (!text) return fail(messages::kStorageFailed);
  // Checked before the store is touched, so an oversized record writes nothing and leaves the old
  // item in place.
  if (text->size() > kMaxStoredDeviceBytes) {
    wipe(*text);
    return fail(messages::kInvalidCredentialSize);
  }
  auto stored = store.store(target, messages::kCredentialLabel, *text);
  // Wiped whether or not the store accepted it.
  wipe(*text);
  if (!stored) return fail(messages::kStorageFailed);
  return {};
}

Result<void> delete_device_credential(platform::CredentialStore& store, std::string_view target,
                                      platform::Prompt prompt) {
  if (!store.remove(target, prompt)) return fail(messages::kRemovalFailed);
  return {};
}

}  // namespace qm::device
