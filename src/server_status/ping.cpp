/*
 * Asks a game server for its status over TLS and measures one round trip. It resolves the host and
 * tries addresses within a connect budget, then opens TLS with a per-transfer budget and an
 * overall deadline. It sends the handshake and the status request, reads a length-prefixed packet
 * and parses the player counts. Finally it times a ping packet until the same bytes come back.
 */
#include "server_status/ping.h"

#include <algorithm>

#include "server_status/messages.h"

namespace qm::server_status {
namespace {

using std::chrono::milliseconds;

milliseconds left_until(std::chrono::steady_clock::time_point deadline, const Clock& clock) {
  // The result is negative once the deadline has passed.
  return std::chrono::duration_cast<milliseconds>(deadline - clock.monotonic_now());
}

}  // namespace

Result<void> send_packet(TlsStream& stream, std::span<const std::uint8_t> body) {
  if (!stream.write_all(frame(body))) return fail(messages::kSendFailed);
  return {};
}

Result<std::vector<std::uint8_t>> read_packet(TlsStream& stream) {
  VarIntReader length;
  while (true) {
    std::uint8_t byte = 0;
    // The length is a VarInt, so it is read one byte at a time until feed reports it complete.
    if (!stream.read_exact(std::span(&byte, 1))) return fail(messages::kInvalidPacket);
    QM_TRY_ASSIGN(done, length.feed(byte));
    if (done) break;
  }
  if (length.value == 0 || length.value > kMaxFrameBody) {
    return fail(messages::kPacketTooLarge);
  }
  std::vector<std::uint8_t> body(length.value);
  if (!stream.read_exact(body)) return fail(messages::kReadFailed);
  return body;
}

Result<PingResult> ping_game_server(const std::string& host, std::uint16_t port,
                                    const TrustStore& trust, const PingLimits& limits,
                                    const PingSeams& seams) {
  // 253 characters is the longest DNS name; port 0 counts as not configured.
  if (host.empty() || host.size() > 253 || port == 0) {
    return fail(messages::kEndpointNotConfigured);
  }
  const Clock& clock = *seams.clock;
  const auto start = clock.monotonic_now();
  const auto connect_deadline = start + limits.connect_budget;

  auto addresses = seams.resolve(host, port);
  if (!addresses || addresses->empty()) return fail(messages::kDnsFailed);

  platform::StreamSocket socket;
  const std::size_t tries = std::min(addresses->size(), limits.max_addresses);
  for (std::size_t i = 0; i < tries && !socket.is_open(); ++i) {
    milliseconds left = left_until(connect_deadline, clock);
    if (left.count() <= 0) break;
    // Each try gets the smaller of per_address and the remaining budget. With a 3000 ms budget and
    // 2500 ms already spent, the next try gets at most 500 ms.
    auto connected = seams.connect((*addresses)[i], std::min(limits.per_address, left));
    if (connected) socket = std::move(*connected);
  }
  if (!socket.is_open()) return fail(messages::kConnectFailed);

  // Transfers get only what the connect budget has left, not a fresh allowance, plus the overall
  // deadline counted from start.
  milliseconds per_transfer = left_until(connect_deadline, clock);
  if (per_transfer.count() <= 0) return fail(messages::kTimeout);
  TransferBounds bounds{per_transfer, start + limits.overall, &clock};
  QM_TRY_ASSIGN(stream, TlsStream::open(std::move(socket), host, trust, bounds));

  QM_TRY(send_packet(*stream, handshake_body(host, port)));
  QM_TRY(send_packet(*stream, status_request_body()));
  QM_TRY_ASSIGN(status, read_packet(*stream));
  QM_TRY_ASSIGN(players, parse_status_response(status));

  const std::vector<std::uint8_t> ping = ping_body();
  const auto sent_at = clock.monotonic_now();
  QM_TRY(send_packet(*stream, ping));
  QM_TRY_ASSIGN(pong, read_packet(*stream));
  if (pong != ping) return fail(messages::kInvalidPong);
  const auto elapsed = clock.monotonic_now() - sent_at;
  const auto ping_ms = std::chrono::duration_cast<milliseconds>(elapsed).count();
  // A negative measured time is clamped to 0 before the cast to unsigned.
  return PingResult{players, static_cast<std::uint64_t>(std::max<std::int64_t>(ping_ms, 0))};
}

}  // namespace qm::server_status
