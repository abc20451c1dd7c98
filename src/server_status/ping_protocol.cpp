/*
 * Builds the framed packets of the server-list ping and parses the server's status reply. Outgoing
 * bodies come from handshake_body, status_request_body and ping_body, and frame wraps each one
 * behind a VarInt length written by write_varint. Incoming VarInts go through VarIntReader, either
 * byte by byte from a stream or through read_varint over a buffer. parse_status_response walks a
 * body with one cursor: packet id, then text length, then the JSON text, whose players counts
 * read_count checks.
 */
#include "server_status/ping_protocol.h"

#include <nlohmann/json.hpp>
#include <string_view>

#include "common/json.h"
#include "server_status/messages.h"

namespace qm::server_status {
namespace {

// A count as the server must write it: a JSON integer without sign, fraction or exponent.
std::optional<std::uint32_t> read_count(const nlohmann::json& players, const char* key,
                                        std::uint32_t minimum) {
  // A missing or non-object players group arrives here as a null value and fails the same way as a
  // missing count.
  if (!players.is_object()) return std::nullopt;
  auto found = players.find(key);
  // is_number_unsigned holds only for non-negative JSON integers, so -1, 2.5 and "7" all give
  // nullopt.
  if (found == players.end() || !found->is_number_unsigned()) return std::nullopt;
  const auto value = found->get<std::uint64_t>();
  if (value < minimum || value > kMaxPlayers) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

// Example: 300 becomes 0xAC 0x02, which is the low seven bits 0x2C with the continuation bit, then
// 2. The do-while makes zero a single 0x00 byte rather than nothing.
void write_varint(std::vector<std::uint8_t>& out, std::uint32_t value) {
  do {
    std::uint8_t byte = value & 0x7F;
    value >>= 7;
    if (value != 0) byte |= 0x80;
    out.push_back(byte);
  } while (value != 0);
}

Result<bool> VarIntReader::feed(std::uint8_t byte) {
  // At the fifth byte the shift is 28, so only 4 bits of a 32-bit value remain; 15 is the largest
  // byte that fits, and it carries no continuation bit.
  if (count == 4 && byte > 15) return fail(messages::kInvalidVarInt);
  value |= static_cast<std::uint32_t>(byte & 0x7F) << (7 * count);
  ++count;
  // A fifth byte of at most 15 has no continuation bit, so a VarInt never passes five bytes.
  return (byte & 0x80) == 0;
}

Result<std::uint32_t> read_varint(std::span<const std::uint8_t> bytes, std::size_t& cursor) {
  VarIntReader reader;
  while (true) {
    // Running out of bytes before a byte without the continuation bit counts as a truncated
    // packet, not as a bad VarInt.
    if (cursor >= bytes.size()) return fail(std::string(messages::kInvalidPacket));
    QM_TRY_ASSIGN(done, reader.feed(bytes[cursor++]));
    if (done) return reader.value;
  }
}

std::vector<std::uint8_t> handshake_body(const std::string& host, std::uint16_t port) {
  std::vector<std::uint8_t> body{0x00};
  write_varint(body, kProtocolVersion);
  write_varint(body, static_cast<std::uint32_t>(host.size()));
  body.insert(body.end(), host.begin(), host.end());
  // The port goes out big-endian: 443 gives 0x01 then 0xBB.
  body.push_back(static_cast<std::uint8_t>(port >> 8));
  body.push_back(static_cast<std::uint8_t>(port & 0xFF));
  body.push_back(0x01);  // next state: status
  return body;
}

std::vector<std::uint8_t> status_request_body() { return {0x00}; }

std::vector<std::uint8_t> ping_body() { return {0x01, 0, 0, 0, 0, 0, 0, 0, 42}; }

std::vector<std::uint8_t> frame(std::span<const std::uint8_t> body) {
  std::vector<std::uint8_t> out;
  write_varint(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Result<PlayerCounts> parse_status_response(std::span<const std::uint8_t> body) {
  std::size_t cursor = 0;
  QM_TRY_ASSIGN(packet_id, read_varint(body, cursor));
  if (packet_id != 0) return fail(std::string(messages::kInvalidResponse));
  QM_TRY_ASSIGN(length, read_varint(body, cursor));
  // The cursor never passes body.size() here, so the subtraction cannot wrap, and the JSON must
  // fill the rest of the body exactly. Example: 00 02 '{' '}' passes this check, then fails later
  // for lacking players.
  if (length != body.size() - cursor) return fail(std::string(messages::kInvalidJsonLength));
  std::string_view text(reinterpret_cast<const char*>(body.data() + cursor), length);
  // A server's own document: repeated keys are its affair, the last one counts.
  Result<nlohmann::json> parsed =
      parse_json(text, {.max_depth = kDocumentDepth, .duplicates = DuplicateKeys::last_wins});
  if (!parsed) return fail(std::string(messages::kInvalidJson));
  const nlohmann::json* players = nullptr;
  if (parsed->is_object()) {
    auto found = parsed->find("players");
    if (found != parsed->end()) players = &*found;
  }
  const nlohmann::json none;
  const nlohmann::json& group = players != nullptr ? *players : none;
  auto online = read_count(group, "online", 0);
  if (!online) return fail(std::string(messages::kInvalidPlayerCount));
  // max must be at least 1 while online may be 0; both are capped at kMaxPlayers.
  auto max = read_count(group, "max", 1);
  if (!max) return fail(std::string(messages::kInvalidPlayerLimit));
  return PlayerCounts{*online, *max};
}

}  // namespace qm::server_status
