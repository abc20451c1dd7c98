#pragma once

#include <string>

#include "tests/support/fake_backend.h"
#include "tests/support/http_test_server.h"

// The backend's game-session endpoints for the scriptable test server: the capability of the
// approved device and the login tickets. Tests queue other replies with HttpTestServer::enqueue.
namespace qm::test::game_backend {

inline const std::string kCapabilityPath = fake_backend::kDevicePath + "/game-session-capability";
inline const std::string kTicketPath = "/api/game-sessions";

inline const std::string kJoinName = "ps0123456789abcd";
inline const std::string kJoinUuid = "f37729a8-1263-3b0d-bcc6-2c331adfdd12";
inline const std::string kBearer = "0b7f5b56-8c1e-4b0a-9d0e-2f6f0f6e1a11." + std::string(43, 'b');
inline const std::string kTicketSecret = "tS_" + std::string(40, 't');

// The capability body: `username` and the profile of kJoinName, unless given.
std::string capability_body(const std::string& username, const std::string& bearer = kBearer,
                            const std::string& join_name = kJoinName,
                            const std::string& current_name = "Игрок");

// Serves the capability for `username` and a fresh ticket to every request.
void serve(HttpTestServer& server, const std::string& username);

}  // namespace qm::test::game_backend
