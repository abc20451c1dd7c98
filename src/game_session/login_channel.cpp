/*
 * Answers the game's tagged login requests. The text after the tag is trimmed of Unicode white
 * space, bounded, parsed as a challenge and checked against the session. Then the device is
 * checked again, the capability is renewed when it is old, and a ticket is requested whose fields
 * go back to the game as one JSON line on its input. The session changes only on a successful
 * renewal, which replaces its capability and issue time.
 */
#include "game_session/login_channel.h"

#include "common/json.h"
#include "common/json_write.h"
#include "common/utf8.h"
#include "common/uuid.h"
#include "device/device_request.h"
#include "device/stored_device.h"
#include "game_session/messages.h"
#include "platform/file.h"

namespace qm::game_session {
namespace {

constexpr std::size_t kMaxRequestBytes = 1024;
// Compared against whole seconds since issued_at, so an age of 569.9 s truncates to 569 and the
// capability is kept.
constexpr std::chrono::seconds kCapabilityLifetime{570};

bool is_white_space(char32_t c) {
  // The Unicode White_Space set, which includes the line feed that ends each line the output
  // reader passes in.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The start of the code point that ends at `end`.
std::size_t previous_start(std::string_view text, std::size_t end) {
  // Requires end > 0 and steps back over continuation bytes (10xxxxxx). For "a" followed by U+00A0
  // (61 C2 A0) and end 3, it moves from 2 to 1 and returns 1.
  std::size_t at = end - 1;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

bool is_valid_challenge(const Challenge& challenge, const GameSession& session) {
  return challenge.server_id == session.server_id && parse_uuid(challenge.boot_id) &&
         parse_uuid(challenge.connection_id) && device::is_url_safe_token_43(challenge.nonce);
}

// The capability in use, renewed once it is 570 whole seconds old. A renewal for another
// player (or account) is dropped, so the next request tries again.
Result<void> refresh_capability(GameSession& session) {
  const Clock& clock = *session.context.clock;
  const auto age =
      std::chrono::duration_cast<std::chrono::seconds>(clock.monotonic_now() - session.issued_at);
  if (age < kCapabilityLifetime) return {};
  QM_TRY_ASSIGN(renewed, request_session_capability(session));
  const Capability& current = session.capability;
  // current_name is not compared, so a rename passes. On a mismatch the old capability and issue
  // time stay, so the age is still past the lifetime and the next request renews again.
  if (renewed.username != current.username ||
      renewed.profile.minecraft_uuid != current.profile.minecraft_uuid ||
      renewed.profile.join_name != current.profile.join_name) {
    return fail(messages::kProfileChanged);
  }
  session.capability = std::move(renewed);
  // Taken after the request returns, so the next lifetime counts from when the renewal was
  // received.
  session.issued_at = clock.monotonic_now();
  return {};
}

Result<void> write_answer(platform::File& game_stdin, std::string_view bytes) {
  if (!game_stdin.write_all(bytes)) return fail(map_login_channel_error());
  return {};
}

}  // namespace

std::string_view trim_unicode_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Utf8Step step = next_utf8(text.substr(begin));
    if (!is_white_space(step.code_point)) break;
    begin += step.length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = previous_start(text, end);
    if (!is_white_space(next_utf8(text.substr(start)).code_point)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string map_login_channel_error() { return std::string(messages::kLoginChannelClosed); }

Result<void> handle_login_request(std::string_view line, GameSession& session,
                                  platform::File& game_stdin) {
  const std::size_t tag = line.find(kLoginTag);
  if (tag == std::string_view::npos) return fail(messages::kNoLoginRequest);
  // Trimming also drops the line's feed. The byte bound applies to the trimmed JSON only, before
  // any parsing is done.
  const std::string_view text = trim_unicode_white_space(line.substr(tag + kLoginTag.size()));
  if (text.size() > kMaxRequestBytes) return fail(messages::kLoginRequestTooLarge);

  auto value = parse_json(text);
  if (!value) return fail(messages::kBadLoginRequest);
  auto challenge = read_challenge(*value);
  if (!challenge) return fail(messages::kBadLoginRequest);
  if (!is_valid_challenge(*challenge, session)) return fail(messages::kWrongServerOrRequest);

  // The device must still be approved; the credential itself is not used further here.
  QM_TRY(
      device::require_trusted_device(*session.context.credentials, session.base_url.serialize()));
  QM_TRY(refresh_capability(session));
  QM_TRY_ASSIGN(ticket, request_game_ticket(session, session.capability.bearer, *challenge));
  if (!parse_uuid(ticket.game_session_id) || !device::is_url_safe_token_43(ticket.secret)) {
    return fail(messages::kBadTicket);
  }

  nlohmann::ordered_json answer;
  answer["connectionId"] = challenge->connection_id;
  answer["gameSessionId"] = ticket.game_session_id;
  answer["secret"] = ticket.secret;
  return write_answer(game_stdin, dump_compact(answer) + "\n");
}

}  // namespace qm::game_session
