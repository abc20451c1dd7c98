#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "account/backend_reply.h"
#include "common/config.h"
#include "common/result.h"
#include "common/url.h"
#include "device/stored_device.h"
#include "platform/credential_store.h"

namespace qm::device {

// Sends one device-authorised request: GET when `method` is exactly "GET", else POST, to `path`
// resolved on `base`, with the bearer token and the body (keys sorted) when given. Every status
// comes back as a reply; the body is null when it is no JSON. Fails with "Backend unavailable",
// "Invalid Backend endpoint" or "Invalid Backend response" (a reply over its bound: 1 MiB for
// the profile document, 32 KiB for everything else).
Result<account::BackendReply> send_device_request(const Config& config, const Url& base,
                                                  std::string_view method, std::string_view path,
                                                  const std::optional<std::string>& bearer,
                                                  const std::optional<nlohmann::json>& body);

// Revokes the device at the backend with its own secret: true when the backend confirmed it or
// no longer knows the device (204, 401, 404), false for any other status.
Result<bool> revoke_device(const Config& config, const Url& base, const StoredDevice& device);

// The stored device of this base when it is approved and usable; else "Сначала подтвердите
// устройство Launcher" (nothing stored) or "Устройство Launcher не авторизовано". Never asks to
// unlock the keyring: it runs on threads the player did not start.
Result<StoredDevice> require_trusted_device(platform::CredentialStore& store,
                                            std::string_view base_text);

}  // namespace qm::device
