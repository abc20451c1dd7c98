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

Reply authenticated(const std::string& username, const std::string& user_id) {
  nlohmann::json body = {
      {"status", "AUTHENTICATED"}, {"platformUserId", user_id}, {"username", username}};
  return json_reply(200, body.dump());
}

Reply approval_state(const std::string& state) {
  return json_reply(200, nlohmann::json({{"state", state}}).dump());
}

}  // namespace qm::test::fake_backend
