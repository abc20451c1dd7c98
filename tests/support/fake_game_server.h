#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "tests/support/tls_test_ca.h"

namespace qm::test {

// How the fake game server answers the server-list ping. After reading the client's handshake and
// status request frames it sends `status` (raw bytes, so a test can send any malformed frame);
// after reading the ping frame it sends the pong as `pong` says.
struct GameServerScript {
  enum class Pong {
    kEcho,    // the ping frame back, byte for byte
    kRaw,     // `pong_bytes`
    kClose,   // closes instead of answering
    kSilent,  // never answers
  };
  std::vector<std::uint8_t> status;
  Pong pong = Pong::kEcho;
  std::vector<std::uint8_t> pong_bytes;
  std::chrono::milliseconds pong_delay{0};
  // When set, the status bytes go out one at a time with this gap between them.
  std::chrono::milliseconds trickle{0};
  // Closes right after sending `status` instead of waiting for the ping.
  bool close_after_status = false;
};

// A game server on 127.0.0.1 speaking the server-list ping over TLS with `identity` (or over
// plain TCP without one). One connection at a time, each answered with the script; every byte
// received is recorded (the plain bytes inside TLS).
class FakeGameServer {
 public:
  FakeGameServer(std::optional<TlsIdentity> identity, GameServerScript script);
  ~FakeGameServer();
  FakeGameServer(const FakeGameServer&) = delete;
  FakeGameServer& operator=(const FakeGameServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::vector<std::uint8_t> received() const;
  std::size_t connections() const;

 private:
  struct Tls;
  void serve();
  void handle(int fd);

  GameServerScript script_;
  std::shared_ptr<Tls> tls_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::uint8_t> received_;
  std::size_t connections_ = 0;
};

// A status response frame: packet id 0, the text's length, the text.
std::vector<std::uint8_t> status_frame(const std::string& json);
// A frame of `body` with its VarInt length.
std::vector<std::uint8_t> game_frame(const std::vector<std::uint8_t>& body);

}  // namespace qm::test
