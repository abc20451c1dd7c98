#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "shell/api/shell.h"

namespace qm::shell {

// The largest hand-over a running launcher reads; the socket is reachable by any process of the
// user, so nothing unbounded is accepted.
inline constexpr std::size_t kMaxHandoverBytes = std::size_t{64} * 1024;

// The wire form of a second start's hand-over: a 4-byte big-endian length, then the JSON object
// {"args":[...],"cwd":"...","activationToken":"..."}. Arguments that are not UTF-8 are carried
// with replacement characters; the running launcher ignores them anyway.
std::string encode_handover(const HandoverMessage& message);

// Reads one complete frame; nothing when it is malformed or too large.
std::optional<HandoverMessage> decode_handover(std::string_view frame);

// How many bytes the frame beginning with `prefix` has in all, once 4 bytes are there.
std::optional<std::size_t> handover_frame_size(std::string_view prefix);

}  // namespace qm::shell
