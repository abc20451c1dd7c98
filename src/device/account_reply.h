#pragma once

#include <nlohmann/json.hpp>

namespace qm::device {

// True when the body is the backend's answer to a successful device authentication: "status"
// "AUTHENTICATED", "platformUserId" a UUID, "username" 3 to 32 bytes of [0-9a-z_].
bool is_account_reply(const nlohmann::json& body);

}  // namespace qm::device
