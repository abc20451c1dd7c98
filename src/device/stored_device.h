#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/result.h"

namespace qm::device {

// The stored form of a credential is at most this long; a longer one is never written and never
// read.
inline constexpr std::size_t kMaxStoredDeviceBytes = 2560;

// One approved device of an account, as kept in the credential store.
struct StoredDevice {
  std::string device_id;  // the backend's id, kept as the backend sent it
  std::string secret;     // the bearer token of every device-authorised request
  std::string endpoint;   // the backend base text it belongs to
  // A revocation was started and not confirmed: the credential only serves to finish it.
  bool revoke_pending = false;
  bool operator==(const StoredDevice&) const = default;
};

// "QUELMARIN:Launcher:Device:v1:" + lower-case hex SHA-256 of the base text: the name the
// credential of that backend base is stored under.
std::string device_credential_target(std::string_view base_text);

// An object with the four keys in any order (other keys skipped) or an array of the four
// values in order.
Result<StoredDevice> read_stored_device(const nlohmann::json& value);

// Compact JSON with the keys deviceId, secret, endpoint, revokePending in that order.
Result<std::string> write_stored_device(const StoredDevice& device);

// Reads the stored bytes: 1 to 2560 bytes holding one JSON value, followed by nothing but
// spaces, tabs and line breaks. Fails with "Invalid secure credential".
Result<StoredDevice> parse_stored_device(std::string_view bytes);

// True when the record may be used with this backend base: the same base text byte for byte,
// a UUID as device id and a 43-character URL-safe secret. The revoke mark is not looked at.
bool is_device_for_endpoint(const StoredDevice& device, std::string_view base_text);

// Exactly 43 ASCII letters, digits, '-' or '_': the form of device secrets and polling tokens.
bool is_url_safe_token_43(std::string_view text);

}  // namespace qm::device
