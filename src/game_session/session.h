#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/config.h"
#include "common/result.h"
#include "common/url.h"
#include "platform/credential_store.h"

namespace qm::game_session {

// The player's game identity as the service states it.
struct Profile {
  std::string minecraft_uuid;
  std::string join_name;
  std::string current_name;
  bool operator==(const Profile&) const = default;
};

// The reply of the capability request: a bearer token for ticket requests and whose it is.
struct Capability {
  std::string bearer;
  std::string username;
  Profile profile;
  bool operator==(const Capability&) const = default;
};

// The reply of the ticket request.
struct Ticket {
  std::string game_session_id;
  std::string secret;
};

// One login request of the game.
struct Challenge {
  std::string server_id;
  std::string boot_id;
  std::string connection_id;
  std::string nonce;
};

// What the session's requests take from outside; all of it outlives every session.
struct SessionContext {
  const Config* config = nullptr;
  platform::CredentialStore* credentials = nullptr;
  const Clock* clock = &system_clock();
};

inline constexpr char kServerId[] = "quelmarin-alpha";

// The capability of one launch, in memory only; owned by the launch job, then by the game's
// output reader, whose login channel may renew it.
struct GameSession {
  Url base_url;
  Capability capability;
  std::string tls_host;
  std::string server_id = kServerId;
  std::chrono::steady_clock::time_point issued_at;
  std::uint16_t tls_port = 25565;
  SessionContext context;
};

// Reply and request readers: an object (reply records skip unknown keys, the challenge refuses
// them) or the array of the values in field order.
Result<Capability> read_capability(const nlohmann::json& value);
Result<Ticket> read_ticket(const nlohmann::json& value);
Result<Challenge> read_challenge(const nlohmann::json& value);

// The name the game joins with: 16 bytes, "ps" followed by [a-z0-9]. A capability must carry
// one, and the launch checks it again before the name goes into the game's arguments.
bool is_valid_join_name(std::string_view name);

// The rules of a capability: bearer "<uuid>.<43 URL-safe>", joinName 16 bytes "ps" + [a-z0-9],
// minecraftUuid the offline UUID of joinName, currentName 1 to 16 characters.
bool is_valid_capability(const Capability& capability);

// Minecraft's offline player id: the name-based (version 3) UUID of "OfflinePlayer:" + name,
// hyphenated lower case.
std::string offline_player_uuid(std::string_view name);

// Asks for a capability (device credential as the bearer) and checks it; the account must be
// `account_name`, Latin letters compared without case.
Result<GameSession> open_game_session(const SessionContext& context,
                                      const std::string& account_name);

Result<Capability> request_session_capability(const GameSession& session);

Result<Ticket> request_game_ticket(const GameSession& session, const std::string& bearer,
                                   const Challenge& challenge);

// Any failure to read a service reply as its record.
std::string map_login_service_reply_error(const std::string& reading_error);

}  // namespace qm::game_session
