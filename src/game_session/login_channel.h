#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "game_session/session.h"
#include "platform/file.h"

namespace qm::game_session {

// The tag that marks a login request line of the game (the trailing space belongs to it).
inline constexpr std::string_view kLoginTag = "QUELMARIN_AUTH_V1 ";

// Answers one login request line of the game: checks the request, the approved device and the
// capability (renewed when 570 s old), asks for a ticket and writes the answer line to
// `game_stdin`. A failure writes nothing and returns the player's text. Writing needs SIGPIPE
// ignored, as the launcher does: a game that closed its input then gives EPIPE.
Result<void> handle_login_request(std::string_view line, GameSession& session,
                                  platform::File& game_stdin);

// Any failure to write to the game's standard input.
std::string map_login_channel_error();

// `text` without Unicode white space at either end; `text` is valid UTF-8.
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace qm::game_session
