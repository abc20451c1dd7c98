#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/socket.h"

// The client of a running Discord's local IPC socket: frames of a little-endian opcode and length
// followed by compact JSON, the handshake with the application's client id, and SET_ACTIVITY.
namespace qm::presence_ipc {

inline constexpr std::uint32_t kOpHandshake = 0;
inline constexpr std::uint32_t kOpFrame = 1;
inline constexpr std::uint32_t kMaxPayload = 65536;

// How long one transfer (a frame's header, its payload, a whole written frame) may take: a Discord
// that stalls costs the presence thread at most this much per transfer.
inline constexpr std::chrono::milliseconds kTransferDeadline{3000};

// The connection, owned by the presence worker's thread.
struct PresenceClient {
  platform::StreamSocket connection;  // closed before connecting and after a refused handshake
  std::string client_id;              // the Discord application id
  std::uint32_t pid = 0;              // this process, as SET_ACTIVITY names it
  std::chrono::milliseconds transfer_deadline = kTransferDeadline;
};

struct IpcFrame {
  std::uint32_t opcode = 0;
  nlohmann::json payload;
};

enum class Direction { kRead, kWrite };

// Opens the first of `socket_paths` that a listener answers and performs the handshake; fails
// "Discord недоступен" when none answers and "Discord handshake не подтверждён" (closing the
// socket) when the reply is not opcode 1 with `evt` "READY".
Result<void> connect_presence(PresenceClient& client, std::span<const std::string> socket_paths);

// One SET_ACTIVITY frame with the activity (null clears it) and a fresh nonce; reads nothing.
Result<void> set_activity(PresenceClient& client, const nlohmann::json& activity);
Result<void> clear_activity(PresenceClient& client);

Result<IpcFrame> read_frame(PresenceClient& client);

// The steps of read_frame that read no socket. A header is 8 bytes: the opcode and the payload's
// length, little-endian; a length past kMaxPayload is refused before anything is allocated.
struct FrameHeader {
  std::uint32_t opcode = 0;
  std::uint32_t length = 0;
};
Result<FrameHeader> read_frame_header(std::span<const std::uint8_t, 8> header);
// The payload must be one JSON value.
Result<IpcFrame> read_frame_payload(std::uint32_t opcode, std::span<const std::uint8_t> payload);
// Discord's answer to the handshake: opcode 1 with `evt` "READY".
bool is_ready(const IpcFrame& frame);

Result<void> write_frame(PresenceClient& client, std::uint32_t opcode,
                         const nlohmann::json& payload);

// Moves the whole buffer within the transfer deadline, or fails.
Result<void> pipe_io(PresenceClient& client, std::span<std::uint8_t> buffer, Direction direction);

}  // namespace qm::presence_ipc
