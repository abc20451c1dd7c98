#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"

// The Minecraft server-list ping as far as the status card needs it: frames of a VarInt length and
// a body, the handshake, the status request and response, and the ping with its pong.
namespace qm::server_status {

inline constexpr std::uint32_t kProtocolVersion = 767;
inline constexpr std::uint32_t kMaxFrameBody = 65536;
inline constexpr std::uint32_t kMaxPlayers = 1000000;

struct PlayerCounts {
  std::uint32_t online = 0;
  std::uint32_t max = 0;
  bool operator==(const PlayerCounts&) const = default;
};

// Appends `value` in groups of 7 bits, least significant first (at most 5 bytes).
void write_varint(std::vector<std::uint8_t>& out, std::uint32_t value);

// Reads one VarInt at `cursor` and moves the cursor past it. Fails "Invalid status packet" when
// the bytes end inside it and "Invalid VarInt" when a fifth byte is above 15.
Result<std::uint32_t> read_varint(std::span<const std::uint8_t> bytes, std::size_t& cursor);

// One step of reading a VarInt byte by byte from a stream: the value so far, and whether it ends
// with `byte`. Fails "Invalid VarInt" on a fifth byte above 15.
struct VarIntReader {
  std::uint32_t value = 0;
  int count = 0;
  Result<bool> feed(std::uint8_t byte);
};

// Frame bodies the launcher sends.
std::vector<std::uint8_t> handshake_body(const std::string& host, std::uint16_t port);
std::vector<std::uint8_t> status_request_body();
std::vector<std::uint8_t> ping_body();

// A frame: the body's length as a VarInt, then the body.
std::vector<std::uint8_t> frame(std::span<const std::uint8_t> body);

// The player counts of a status response body (packet id 0, a VarInt text length equal to the
// rest of the body, JSON whose `players` has `online` and `max`), or the reason text.
Result<PlayerCounts> parse_status_response(std::span<const std::uint8_t> body);

}  // namespace qm::server_status
