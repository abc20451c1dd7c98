#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/result.h"
#include "platform/socket.h"
#include "server_status/ping_protocol.h"
#include "server_status/tls_stream.h"

namespace qm::server_status {

struct PingResult {
  PlayerCounts players;
  std::uint64_t ping_ms = 0;  // the ping and pong exchange, in whole milliseconds
};

// Time limits of one ping.
struct PingLimits {
  // From the start to the last connection attempt, name resolution included.
  std::chrono::milliseconds connect_budget{6000};
  std::chrono::milliseconds per_address{2000};
  std::size_t max_addresses = 4;
  // The whole exchange, from the start to the pong. Each transfer is bounded by the time that
  // was left of the connect budget when the connection stood, and none runs past this, so a
  // server that trickles a byte every few seconds cannot hold the caller for long.
  std::chrono::milliseconds overall{12000};
};

// Where the ping gets its addresses, connections and time; the system's by default.
struct PingSeams {
  std::function<platform::SocketResult<std::vector<platform::SocketAddress>>(const std::string&,
                                                                             std::uint16_t)>
      resolve = platform::resolve_tcp;
  std::function<platform::SocketResult<platform::StreamSocket>(const platform::SocketAddress&,
                                                               std::chrono::milliseconds)>
      connect = platform::StreamSocket::connect_tcp;
  const Clock* clock = &system_clock();
};

// Asks the game server for its player counts with the server-list ping over TLS; the result, or
// the English reason it failed. The connection is closed on every path.
Result<PingResult> ping_game_server(const std::string& host, std::uint16_t port,
                                    const TrustStore& trust, const PingLimits& limits = {},
                                    const PingSeams& seams = {});

// Writes a frame (the VarInt length, then the body); fails "Status send failed".
Result<void> send_packet(TlsStream& stream, std::span<const std::uint8_t> body);
// Reads a frame's length byte by byte, then exactly that many bytes; returns the body.
Result<std::vector<std::uint8_t>> read_packet(TlsStream& stream);

}  // namespace qm::server_status
