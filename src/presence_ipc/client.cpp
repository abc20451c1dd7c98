/*
 * Frames JSON messages for the local IPC socket and moves them under a per-transfer deadline.
 * write_frame serializes a payload, puts the 8-byte header before it and hands it to pipe_io;
 * read_frame reads the header through pipe_io, bounds it with read_frame_header, then reads and
 * parses exactly that many payload bytes. connect_presence must run first: it stores the open
 * socket in the PresenceClient that every later call uses, and sends the handshake before any
 * activity frame.
 */
#include "presence_ipc/client.h"

#include <array>

#include "common/json.h"
#include "common/json_write.h"
#include "common/uuid.h"
#include "presence_ipc/messages.h"

namespace qm::presence_ipc {
namespace {

using std::chrono::milliseconds;

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  // Little-endian: 0x01020304 is pushed as the bytes 04 03 02 01.
  for (int shift = 0; shift < 32; shift += 8) out.push_back((value >> shift) & 0xFF);
}

std::uint32_t get_u32(const std::uint8_t* bytes) {
  // The top byte is widened to uint32 first because a uint8 promotes to int, and shifting a value
  // of 0x80 or more into bit 31 of an int would overflow.
  return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
         (static_cast<std::uint32_t>(bytes[3]) << 24);
}

}  // namespace

bool is_ready(const IpcFrame& frame) {
  if (frame.opcode != kOpFrame || !frame.payload.is_object()) return false;
  auto evt = frame.payload.find("evt");
  return evt != frame.payload.end() && evt->is_string() && *evt == "READY";
}

Result<void> pipe_io(PresenceClient& client, std::span<std::uint8_t> buffer, Direction direction) {
  if (!client.connection.is_open()) return fail(messages::kNotConnected);
  // One deadline covers the whole buffer, so several partial moves share it instead of each
  // getting the full time.
  const auto deadline = std::chrono::steady_clock::now() + client.transfer_deadline;
  std::size_t moved = 0;
  while (moved < buffer.size()) {
    auto left =
        std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    // A remainder under one millisecond truncates to zero and counts as expired.
    if (left.count() <= 0) return fail(messages::kIoTimeout);
    auto rest = buffer.subspan(moved);
    auto step = direction == Direction::kRead ? client.connection.receive_some(rest, left)
                                              : client.connection.send_some(rest, left);
    // A failed or timed-out try, or one that moved nothing (the peer closed), ends the transfer.
    if (!step || *step == 0) return fail(messages::kIoFailed);
    moved += *step;
  }
  return {};
}

Result<void> write_frame(PresenceClient& client, std::uint32_t opcode,
                         const nlohmann::json& payload) {
  // Compact with sorted keys; a text that is not UTF-8 is refused rather than altered.
  Result<std::string> written = canonical_json(payload);
  if (!written) return fail(messages::kPayload);
  const std::string& text = *written;
  // Checked before the cast, so the length written into the header is never truncated.
  if (text.size() > kMaxPayload) return fail(messages::kFrameTooLarge);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(8 + text.size());
  put_u32(bytes, opcode);
  put_u32(bytes, static_cast<std::uint32_t>(text.size()));
  bytes.insert(bytes.end(), text.begin(), text.end());
  return pipe_io(client, bytes, Direction::kWrite);
}

Result<FrameHeader> read_frame_header(std::span<const std::uint8_t, 8> header) {
  // Bytes 0 to 3 hold the opcode and bytes 4 to 7 the length.
  const FrameHeader read{get_u32(header.data()), get_u32(header.data() + 4)};
  if (read.length > kMaxPayload) return fail(messages::kFrameTooLarge);
  return read;
}

Result<IpcFrame> read_frame_payload(std::uint32_t opcode, std::span<const std::uint8_t> payload) {
  Result<nlohmann::json> parsed =
      parse_json(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()),
                 {.max_depth = kDocumentDepth, .duplicates = DuplicateKeys::last_wins});
  if (!parsed) return fail(messages::kPayload);
  return IpcFrame{opcode, std::move(*parsed)};
}

Result<IpcFrame> read_frame(PresenceClient& client) {
  std::array<std::uint8_t, 8> header{};
  QM_TRY(pipe_io(client, header, Direction::kRead));
  QM_TRY_ASSIGN(head, read_frame_header(header));
  // Allocated only after read_frame_header has bounded the length.
  std::vector<std::uint8_t> payload(head.length);
  QM_TRY(pipe_io(client, payload, Direction::kRead));
  return read_frame_payload(head.opcode, payload);
}

Result<void> connect_presence(PresenceClient& client, std::span<const std::string> socket_paths) {
  // The first path that accepts a connection is kept; a refused handshake there does not go on to
  // the next path.
  for (const std::string& path : socket_paths) {
    auto connected = platform::StreamSocket::connect_local(path);
    if (!connected) continue;
    client.connection = std::move(*connected);
    break;
  }
  if (!client.connection.is_open()) return fail(messages::kDiscordUnavailable);
  QM_TRY(write_frame(client, kOpHandshake, {{"client_id", client.client_id}, {"v", 1}}));
  QM_TRY_ASSIGN(reply, read_frame(client));
  if (!is_ready(reply)) {
    client.connection.close();
    return fail(messages::kHandshakeRefused);
  }
  return {};
}

Result<void> set_activity(PresenceClient& client, const nlohmann::json& activity) {
  nlohmann::json payload = {{"args", {{"activity", activity}, {"pid", client.pid}}},
                            {"cmd", "SET_ACTIVITY"},
                            {"nonce", random_uuid().to_string()}};
  return write_frame(client, kOpFrame, payload);
}

Result<void> clear_activity(PresenceClient& client) { return set_activity(client, nullptr); }

}  // namespace qm::presence_ipc
