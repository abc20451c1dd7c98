/*
 * Builds the fake backend's canned replies as JSON bodies with fixed status codes, from the shared
 * constants, for tests to queue on the test server. It also reads back the events array a recorded
 * telemetry upload carried.
 */
#include "tests/support/fake_backend.h"

#include <nlohmann/json.hpp>

namespace qm::test::fake_backend {

Reply registered_device() {
  nlohmann::json body = {{"deviceId", kDeviceId},
                         {"deviceCredential", kDeviceCredential},
                         {"pollingToken", kPollingToken},
                         {"telegramDeepLink", kDeepLink},
                         {"expiresAt", kExpiresAt}};
  // Status 201, and the body has every registration field filled from the constants.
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

Reply telemetry_accepted() { return json_reply(200, "{}"); }

std::vector<nlohmann::json> uploaded_events(const RecordedRequest& request) {
  // Parsing without exceptions turns a body that is not JSON into a discarded value, which fails
  // the object check and gives an empty list.
  nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
  // On an object, operator[] adds a null "events" when it is missing, and that null fails the
  // array check.
  if (!body.is_object() || !body["events"].is_array()) return {};
  return body["events"].get<std::vector<nlohmann::json>>();
}

// Raw literal pieces are joined into one JSON array of two posts; the second has a null release
// version.
std::string news_feed() {
  return R"([{"id":"5b0f8a7e-2c1d-4e3f-9a8b-7c6d5e4f3a2b","title":"Обновление 0.1.23",)"
         R"("body":"Исправили вход через Telegram.\nУскорили проверку файлов.",)"
         R"("publishedAt":"2026-12-10T18:00:00Z","hasPhoto":false,"releaseVersion":"0.1.23"},)"
         R"({"id":"c3d2e1f0-9a8b-4c7d-8e6f-5a4b3c2d1e0f","title":"Субботний ивент",)"
         R"("body":"Собираемся у ратуши в 19:00.","publishedAt":"2026-12-12T12:00:00Z",)"
         R"("hasPhoto":true,"releaseVersion":null}])";
}

Reply server_status(const std::string& state, std::optional<std::uint32_t> online,
                    std::optional<std::uint32_t> max) {
  nlohmann::json body = {{"state", state}};
  // Counts are added only when given, so tests can leave either key out of the body.
  if (online) body["playersOnline"] = *online;
  if (max) body["playersMax"] = *max;
  return json_reply(200, body.dump());
}

}  // namespace qm::test::fake_backend
