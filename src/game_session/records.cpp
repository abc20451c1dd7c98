/*
 * Reads the service's JSON records and checks a capability's content. Each read_* function builds
 * its record through a RecordReader with a fixed field list, and finish decides what is returned.
 * is_valid_capability ties the pieces together: the bearer's form, the join name's form, a UUID
 * derived from that join name, and the length of the display name in characters.
 */
#include <algorithm>

#include "common/json_record.h"
#include "common/uuid.h"
#include "device/stored_device.h"
#include "game_session/messages.h"
#include "game_session/session.h"

namespace qm::game_session {
namespace {

constexpr std::string_view kProfileFields[] = {"minecraftUuid", "joinName", "currentName"};
constexpr RecordShape kProfileShape{"struct Profile", kProfileFields, true, UnknownKeys::skip};
constexpr std::string_view kCapabilityFields[] = {"bearer", "username", "profile"};
constexpr RecordShape kCapabilityShape{"struct Capability", kCapabilityFields, true,
                                       UnknownKeys::skip};
constexpr std::string_view kTicketFields[] = {"gameSessionId", "secret"};
constexpr RecordShape kTicketShape{"struct Ticket", kTicketFields, true, UnknownKeys::skip};
constexpr std::string_view kChallengeFields[] = {"serverId", "bootId", "connectionId", "nonce"};
// Challenges arrive from the game's output, and keys beyond the four listed are refused, whereas
// the service's records skip them.
constexpr RecordShape kChallengeShape{"struct Challenge", kChallengeFields, true,
                                      UnknownKeys::refuse};

Result<Profile> read_profile(const nlohmann::json& value) {
  RecordReader r(value, kProfileShape);
  Profile profile{r.get<std::string>("minecraftUuid"), r.get<std::string>("joinName"),
                  r.get<std::string>("currentName")};
  return r.finish(std::move(profile));
}

bool is_valid_bearer(std::string_view bearer) {
  const std::size_t dot = bearer.find('.');
  // Exactly one dot is allowed: "x.y.z" fails, and so does a bearer with no dot.
  if (dot == std::string_view::npos || bearer.find('.', dot + 1) != std::string_view::npos) {
    return false;
  }
  return parse_uuid(bearer.substr(0, dot)).has_value() &&
         device::is_url_safe_token_43(bearer.substr(dot + 1));
}

// The text is valid UTF-8 (the JSON reader refuses anything else): count the lead bytes.
std::size_t count_characters(std::string_view text) {
  // Counts every byte that is not a continuation byte. For "Ёж" (D0 81 D0 B6) that gives 2
  // characters from 4 bytes.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

}  // namespace

Result<Capability> read_capability(const nlohmann::json& value) {
  RecordReader r(value, kCapabilityShape);
  Capability capability{r.get<std::string>("bearer"), r.get<std::string>("username"),
                        r.get_with("profile", read_profile)};
  return r.finish(std::move(capability));
}

Result<Ticket> read_ticket(const nlohmann::json& value) {
  RecordReader r(value, kTicketShape);
  Ticket ticket{r.get<std::string>("gameSessionId"), r.get<std::string>("secret")};
  return r.finish(std::move(ticket));
}

Result<Challenge> read_challenge(const nlohmann::json& value) {
  RecordReader r(value, kChallengeShape);
  Challenge challenge{r.get<std::string>("serverId"), r.get<std::string>("bootId"),
                      r.get<std::string>("connectionId"), r.get<std::string>("nonce")};
  return r.finish(std::move(challenge));
}

bool is_valid_join_name(std::string_view name) {
  // The length is counted in bytes, and every byte must be a-z or 0-9. So "ps" plus 14 such bytes
  // passes, while any upper-case or non-ASCII byte fails.
  return name.size() == 16 && name.starts_with("ps") &&
         std::all_of(name.begin(), name.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

bool is_valid_capability(const Capability& capability) {
  const Profile& profile = capability.profile;
  if (!is_valid_bearer(capability.bearer)) return false;
  if (!is_valid_join_name(profile.join_name)) return false;
  // The profile's UUID must be exactly the one derived from its join name.
  if (profile.minecraft_uuid != offline_player_uuid(profile.join_name)) return false;
  const std::size_t characters = count_characters(profile.current_name);
  return characters >= 1 && characters <= 16;
}

std::string offline_player_uuid(std::string_view name) {
  // The prefix is part of the input, so the result depends on both the prefix and the name, and
  // the same name always gives the same text.
  const std::string text = "OfflinePlayer:" + std::string(name);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  return name_uuid_from_bytes({bytes, text.size()}).to_string();
}

std::string map_login_service_reply_error(const std::string&) {
  // The reader's detail is dropped, so every reply-shape failure shows the same text.
  return std::string(messages::kBadServiceReply);
}

}  // namespace qm::game_session
