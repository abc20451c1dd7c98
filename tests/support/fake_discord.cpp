/*
 * Plays a Discord client's IPC endpoint for tests. The constructor binds a Unix socket and starts
 * a thread whose serve loop accepts one connection at a time and hands it to handle. handle splits
 * the byte stream into frames, records each in frames_ and answers with the scripted Handshake or
 * Activity reply. Setters, readers and waiters on the test's thread share that state with the
 * thread only under mutex_. changed_ wakes waiters whenever a frame is recorded or a connection
 * starts or ends, and destruction sets stopping_, which every loop notices within one 50 ms poll.
 */
#include "tests/support/fake_discord.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace qm::test {
namespace {

int listen_on(const std::string& path, bool listen) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must keep room for a terminating zero, which the zero-initialized address already
  // supplies after the copied bytes.
  if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
  std::memcpy(address.sun_path, path.data(), path.size());
  ::unlink(path.c_str());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  // With listen false the file is bound but nothing accepts on it, which is what make_stale_socket
  // needs.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      (listen && ::listen(fd, 8) != 0)) {
    ::close(fd);
    throw std::runtime_error("bind " + path + ": " + std::strerror(errno));
  }
  return fd;
}

// Waits up to 50 ms for `fd` to be readable, so loops can notice a stop.
bool readable(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, 50) > 0;
}

}  // namespace

std::vector<std::uint8_t> discord_frame_bytes(std::uint32_t opcode, const std::string& payload) {
  std::vector<std::uint8_t> bytes;
  auto put = [&](std::uint32_t value) {
    // Little-endian, low byte first: discord_frame_bytes(1, "{}") gives 01 00 00 00, then 02 00 00
    // 00, then 7B 7D.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back((value >> shift) & 0xFF);
  };
  put(opcode);
  put(static_cast<std::uint32_t>(payload.size()));
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

void make_stale_socket(const std::string& path) { ::close(listen_on(path, /*listen=*/false)); }

FakeDiscord::FakeDiscord(std::string path) : path_(std::move(path)) {
  listen_fd_ = listen_on(path_, /*listen=*/true);
  thread_ = std::thread([this] { serve(); });
}

FakeDiscord::~FakeDiscord() {
  // serve and handle both poll in 50 ms steps and check stopping_, so the join returns soon after,
  // and the socket file is removed only once nothing serves it.
  stopping_ = true;
  thread_.join();
  ::close(listen_fd_);
  ::unlink(path_.c_str());
}

void FakeDiscord::set_handshake(Handshake reply) {
  std::lock_guard lock(mutex_);
  handshake_ = reply;
}

void FakeDiscord::set_before_handshake_reply(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  before_handshake_reply_ = std::move(hook);
}

void FakeDiscord::set_activity(Activity reply) {
  std::lock_guard lock(mutex_);
  activity_ = reply;
}

void FakeDiscord::send_raw(const std::vector<std::uint8_t>& bytes) {
  std::lock_guard lock(mutex_);
  // Holding mutex_ keeps serve from closing current_fd_ in between, because serve clears it under
  // the same lock before closing; with no connection the bytes are dropped.
  if (current_fd_ >= 0) (void)::send(current_fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

void FakeDiscord::drop_connection() {
  std::lock_guard lock(mutex_);
  // Only handle's loop reads this flag, between reads, and serve resets it on each accept, so a
  // call made while nothing is connected has no effect on the next connection.
  drop_ = true;
}

std::vector<FakeDiscord::Frame> FakeDiscord::frames() const {
  std::lock_guard lock(mutex_);
  return frames_;
}

std::size_t FakeDiscord::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

std::optional<FakeDiscord::Frame> FakeDiscord::wait_for_frame(
    const std::function<bool(const Frame&)>& match, std::size_t from,
    std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  std::optional<Frame> found;
  // The predicate runs under the lock on every wake and rescans from `from`; found stays empty
  // when the limit passes first.
  changed_.wait_for(lock, limit, [&] {
    for (std::size_t i = from; i < frames_.size(); ++i) {
      if (match(frames_[i])) {
        found = frames_[i];
        return true;
      }
    }
    return false;
  });
  return found;
}

bool FakeDiscord::wait_for_disconnect(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // connected_ starts false, so before any connection this returns true at once.
  return changed_.wait_for(lock, limit, [&] { return !connected_; });
}

bool FakeDiscord::send_frame(int fd, std::uint32_t opcode, const nlohmann::json& payload) {
  std::vector<std::uint8_t> bytes = discord_frame_bytes(opcode, payload.dump());
  return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

void FakeDiscord::serve() {
  while (!stopping_) {
    if (!readable(listen_fd_)) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::size_t number;
    {
      std::lock_guard lock(mutex_);
      // Connection numbers start at 1 and go into every Frame, so tests can tell a reconnect's
      // frames apart.
      number = ++connections_;
      connected_ = true;
      current_fd_ = fd;
      drop_ = false;
    }
    changed_.notify_all();
    handle(fd, number);
    {
      std::lock_guard lock(mutex_);
      // current_fd_ is cleared before the close, so send_raw never writes to a descriptor number
      // the system may hand out again.
      connected_ = false;
      current_fd_ = -1;
    }
    ::close(fd);
    changed_.notify_all();
  }
}

void FakeDiscord::handle(int fd, std::size_t number) {
  std::vector<std::uint8_t> buffer;
  while (!stopping_) {
    {
      std::lock_guard lock(mutex_);
      if (drop_) return;
    }
    if (!readable(fd)) continue;
    std::uint8_t chunk[4096];
    ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return;
    buffer.insert(buffer.end(), chunk, chunk + got);
    // Frames can arrive split or several per recv. Each pass takes one complete header and payload
    // from the front, and a partial frame waits for the next chunk: a header announcing length 10
    // needs 18 buffered bytes.
    while (buffer.size() >= 8) {
      std::uint32_t opcode = 0, length = 0;
      for (int i = 0; i < 4; ++i) {
        opcode |= static_cast<std::uint32_t>(buffer[i]) << (8 * i);
        length |= static_cast<std::uint32_t>(buffer[4 + i]) << (8 * i);
      }
      if (buffer.size() < 8 + length) break;
      std::string text(buffer.begin() + 8, buffer.begin() + 8 + length);
      buffer.erase(buffer.begin(), buffer.begin() + 8 + length);
      // Parsing without exceptions turns malformed JSON into a discarded value instead of ending
      // the thread.
      Frame frame{opcode, nlohmann::json::parse(text, nullptr, false), number};
      Handshake handshake;
      Activity activity;
      std::function<void()> before_reply;
      {
        std::lock_guard lock(mutex_);
        frames_.push_back(frame);
        handshake = handshake_;
        activity = activity_;
        before_reply = before_handshake_reply_;
      }
      changed_.notify_all();
      // Opcode 0 is taken as the handshake; every other opcode is answered as an activity command.
      if (opcode == 0) {
        if (before_reply) before_reply();
        switch (handshake) {
          case Handshake::kReady:
            send_frame(
                fd, 1,
                {{"cmd", "DISPATCH"}, {"data", {{"v", 1}}}, {"evt", "READY"}, {"nonce", nullptr}});
            break;
          case Handshake::kErrorEvent:
            send_frame(fd, 1, {{"cmd", "DISPATCH"}, {"evt", "ERROR"}, {"nonce", nullptr}});
            break;
          case Handshake::kClose:
            // Returning ends handle, and serve then closes the socket after this close frame.
            send_frame(fd, 2, {{"code", 4000}, {"message", "Invalid Client ID"}});
            return;
          case Handshake::kSilent:
            break;
        }
        continue;
      }
      // The reply carries the request's nonce, or null when the payload is not a JSON object.
      nlohmann::json nonce = frame.payload.is_object()
                                 ? frame.payload.value("nonce", nlohmann::json())
                                 : nlohmann::json();
      switch (activity) {
        case Activity::kAccept:
          send_frame(fd, 1,
                     {{"cmd", "SET_ACTIVITY"},
                      {"data", nlohmann::json::object()},
                      {"evt", nullptr},
                      {"nonce", nonce}});
          break;
        case Activity::kError:
          send_frame(fd, 1,
                     {{"cmd", "SET_ACTIVITY"},
                      {"data", {{"code", 4000}, {"message", "bad activity"}}},
                      {"evt", "ERROR"},
                      {"nonce", nonce}});
          break;
        case Activity::kSilent:
          break;
        case Activity::kClose:
          // No reply is sent; serve closes the connection.
          return;
      }
    }
  }
}

}  // namespace qm::test
