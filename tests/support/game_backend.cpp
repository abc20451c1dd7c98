/*
 * Builds the JSON bodies the fake backend returns for the game-session capability and ticket
 * endpoints, and registers both as POST routes on an HttpTestServer.
 */
#include "tests/support/game_backend.h"

#include <nlohmann/json.hpp>

#include "common/uuid.h"

namespace qm::test::game_backend {

std::string capability_body(const std::string& username, const std::string& bearer,
                            const std::string& join_name, const std::string& current_name) {
  // The profile UUID comes from "OfflinePlayer:" plus join_name through name_uuid_from_bytes, so
  // it changes with join_name.
  std::string text = "OfflinePlayer:" + join_name;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::string uuid = name_uuid_from_bytes({bytes, text.size()}).to_string();
  nlohmann::ordered_json body = {
      {"bearer", bearer},
      {"username", username},
      {"profile",
       {{"minecraftUuid", uuid}, {"joinName", join_name}, {"currentName", current_name}}}};
  return body.dump();
}

void serve(HttpTestServer& server, const std::string& username) {
  server.route("POST", kCapabilityPath, [username](const RecordedRequest&) {
    return json_reply(200, capability_body(username));
  });
  server.route("POST", kTicketPath, [](const RecordedRequest&) {
    // Each ticket gets a new random session id, while the secret is always kTicketSecret.
    nlohmann::ordered_json ticket = {{"gameSessionId", random_uuid().to_string()},
                                     {"secret", kTicketSecret}};
    return json_reply(200, ticket.dump());
  });
}

}  // namespace qm::test::game_backend
