#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace qm::device {

// The text of member `key` of a backend reply's body; null when the body is not an object or the
// member is missing or not a string.
const std::string* string_member(const nlohmann::json& body, const char* key);

// True when the body is the backend's answer to a successful device authentication: "status"
// "AUTHENTICATED", "platformUserId" a UUID, "username" 3 to 32 bytes of [0-9a-z_].
bool is_account_reply(const nlohmann::json& body);

}  // namespace qm::device
