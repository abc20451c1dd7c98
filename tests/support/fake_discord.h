#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/wait.h"

namespace qm::test {

// A stand-in for a running Discord client: it listens on a Unix socket at `path`, serves one
// connection at a time on its own thread, records every frame it receives and answers as the
// test scripts it. Frames are {opcode, JSON payload} with a little-endian 8-byte header.
class FakeDiscord {
 public:
  enum class Handshake {
    kReady,       // opcode 1 {"cmd":"DISPATCH","data":{"v":1},"evt":"READY","nonce":null}
    kErrorEvent,  // opcode 1 with "evt":"ERROR"
    kClose,       // opcode 2 {"code":4000,"message":"Invalid Client ID"}, then closes
    kSilent,      // reads, never answers
  };
  enum class Activity {
    kAccept,  // {"cmd":"SET_ACTIVITY","data":...,"evt":null,"nonce":...}
    kError,   // the same with "evt":"ERROR"
    kSilent,  // never answers
    kClose,   // closes the connection on receipt
  };

  struct Frame {
    std::uint32_t opcode = 0;
    nlohmann::json payload;
    std::size_t connection = 0;  // 1 for the first connection accepted
  };

  explicit FakeDiscord(std::string path);
  ~FakeDiscord();
  FakeDiscord(const FakeDiscord&) = delete;
  FakeDiscord& operator=(const FakeDiscord&) = delete;

  void set_handshake(Handshake reply);
  // Runs on the fake's thread when a handshake arrives, before it is answered: what happens
  // while the client waits for Discord's READY.
  void set_before_handshake_reply(std::function<void()> hook);
  void set_activity(Activity reply);
  // Sends these bytes as they are on the current connection (after the handshake's reply).
  void send_raw(const std::vector<std::uint8_t>& bytes);
  // Closes the current connection, as a Discord that quits would.
  void drop_connection();

  std::vector<Frame> frames() const;
  std::size_t connections() const;
  // The first frame from index `from` on that satisfies `match`, waiting up to `limit`.
  std::optional<Frame> wait_for_frame(const std::function<bool(const Frame&)>& match,
                                      std::size_t from = 0,
                                      std::chrono::milliseconds limit = kPatience);
  // Waits until the current connection has ended (the client closed it).
  bool wait_for_disconnect(std::chrono::milliseconds limit = kPatience);

  const std::string& path() const { return path_; }

 private:
  void serve();
  void handle(int fd, std::size_t number);
  bool send_frame(int fd, std::uint32_t opcode, const nlohmann::json& payload);

  std::string path_;
  int listen_fd_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread thread_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Frame> frames_;
  std::size_t connections_ = 0;
  bool connected_ = false;
  int current_fd_ = -1;
  bool drop_ = false;
  Handshake handshake_ = Handshake::kReady;
  std::function<void()> before_handshake_reply_;
  Activity activity_ = Activity::kAccept;
};

// A frame's bytes: opcode and length (little-endian), then `payload` as it is.
std::vector<std::uint8_t> discord_frame_bytes(std::uint32_t opcode, const std::string& payload);

// The transfer deadline of a client whose Discord never sends what it waits for: short, as load
// cannot change the outcome of a stall. A client of a Discord that answers gets kPatience.
inline constexpr std::chrono::milliseconds kSilentDiscordDeadline{2000};

// Leaves a socket file at `path` that nobody listens on, as a Discord that crashed would.
void make_stale_socket(const std::string& path);

}  // namespace qm::test
