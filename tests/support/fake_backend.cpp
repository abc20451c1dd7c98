#include "tests/support/fake_backend.h"

#include <nlohmann/json.hpp>

namespace qm::test::fake_backend {

Reply registered_device() {
  nlohmann::json body = {{"deviceId", kDeviceId},
                         {"deviceCredential", kDeviceCredential},
                         {"pollingToken", kPollingToken},
                         {"telegramDeepLink", kDeepLink},
                         {"expiresAt", kExpiresAt}};
  return json_reply(201, body.dump());
}

Reply authenticated(const std::string& username) {
  nlohmann::json body = {
      {"status", "AUTHENTICATED"}, {"platformUserId", kUserId}, {"username", username}};
  return json_reply(200, body.dump());
}

Reply approval_state(const std::string& state) {
  return json_reply(200, nlohmann::json({{"state", state}}).dump());
}

Reply server_status(const std::string& state, std::optional<std::uint32_t> online,
                    std::optional<std::uint32_t> max) {
  nlohmann::json body = {{"state", state}};
  if (online) body["playersOnline"] = *online;
  if (max) body["playersMax"] = *max;
  return json_reply(200, body.dump());
}

}  // namespace qm::test::fake_backend
