/*
 * Plays a game server answering status pings on a loopback TCP port chosen by the system,
 * optionally under TLS. The constructor loads the certificate, binds, and starts a thread whose
 * serve loop takes one connection at a time. handle reads the handshake and status request, sends
 * script_.status whole or one byte at a time, then waits for the ping and answers it as
 * script_.pong says. Every received byte is appended to received_ under mutex_, and each loop
 * checks stopping_, so destruction ends within about 50 ms.
 */
#include "tests/support/fake_game_server.h"

#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace qm::test {
namespace {

// Seven bits per byte, low group first, with the high bit set while more follow: 300 becomes AC
// 02.
void put_varint(std::vector<std::uint8_t>& out, std::uint32_t value) {
  do {
    std::uint8_t byte = value & 0x7F;
    value >>= 7;
    if (value != 0) byte |= 0x80;
    out.push_back(byte);
  } while (value != 0);
}

// The end of the first frame in `bytes` at `from`, or 0 when it is not complete yet.
std::size_t frame_end(const std::vector<std::uint8_t>& bytes, std::size_t from) {
  // Reads at most five length bytes, the most a 32-bit value needs; a length still unfinished
  // after five counts as incomplete. Bytes 02 AA BB read from 0 give an end of 3.
  std::uint32_t length = 0;
  for (int i = 0; i < 5; ++i) {
    if (from + i >= bytes.size()) return 0;
    length |= static_cast<std::uint32_t>(bytes[from + i] & 0x7F) << (7 * i);
    if ((bytes[from + i] & 0x80) == 0) {
      std::size_t end = from + i + 1 + length;
      return end <= bytes.size() ? end : 0;
    }
  }
  return 0;
}

}  // namespace

std::vector<std::uint8_t> game_frame(const std::vector<std::uint8_t>& body) {
  std::vector<std::uint8_t> out;
  put_varint(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<std::uint8_t> status_frame(const std::string& json) {
  // Packet id 0, then the JSON as a varint-length string, then framed: a 2-byte JSON gives 04 00
  // 02 followed by its two bytes.
  std::vector<std::uint8_t> body{0x00};
  put_varint(body, static_cast<std::uint32_t>(json.size()));
  body.insert(body.end(), json.begin(), json.end());
  return game_frame(body);
}

struct FakeGameServer::Tls {
  SSL_CTX* context = nullptr;
  // SSL_CTX_free does nothing on null, so a context that failed to be created is released without
  // a check.
  ~Tls() { SSL_CTX_free(context); }
};

FakeGameServer::FakeGameServer(std::optional<TlsIdentity> identity, GameServerScript script)
    : script_(std::move(script)) {
  if (identity) {
    tls_ = std::make_shared<Tls>();
    tls_->context = SSL_CTX_new(TLS_server_method());
    BIO* cert_bio = BIO_new_mem_buf(identity->certificate_pem.data(),
                                    static_cast<int>(identity->certificate_pem.size()));
    BIO* key_bio = BIO_new_mem_buf(identity->private_key_pem.data(),
                                   static_cast<int>(identity->private_key_pem.size()));
    X509* cert = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
    bool ok = cert != nullptr && key != nullptr &&
              SSL_CTX_use_certificate(tls_->context, cert) == 1 &&
              SSL_CTX_use_PrivateKey(tls_->context, key) == 1;
    // The context keeps its own references to the certificate and key, so these copies and the
    // memory BIOs are released whether or not loading worked.
    X509_free(cert);
    EVP_PKEY_free(key);
    BIO_free(cert_bio);
    BIO_free(key_bio);
    if (!ok) throw std::runtime_error("fake game server: certificate");
  }
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The zeroed address asks for port 0, so the system picks a free port, which getsockname then
  // writes back into address.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 8) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("fake game server: listen");
  }
  // port_ is in host byte order, the number clients connect to on the loopback address.
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

FakeGameServer::~FakeGameServer() {
  stopping_ = true;
  thread_.join();
  ::close(listen_fd_);
}

std::vector<std::uint8_t> FakeGameServer::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::size_t FakeGameServer::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

void FakeGameServer::serve() {
  // A client that hangs up while this thread writes (a TLS write goes through write(2)) gives it
  // EPIPE rather than a SIGPIPE that would end the test process.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  while (!stopping_) {
    pollfd entry{listen_fd_, POLLIN, 0};
    if (::poll(&entry, 1, 50) <= 0) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    {
      std::lock_guard lock(mutex_);
      ++connections_;
    }
    // Only one connection is served at a time; another client waits in the listen backlog until
    // handle returns.
    handle(fd);
    ::close(fd);
  }
}

void FakeGameServer::handle(int fd) {
  // Reads give up after 50 ms so the loop can notice a stop.
  const timeval tick{.tv_sec = 0, .tv_usec = 50000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
  SSL* ssl = nullptr;
  if (tls_) {
    ssl = SSL_new(tls_->context);
    SSL_set_fd(ssl, fd);
    int accepted = -1;
    while (!stopping_) {
      accepted = SSL_accept(ssl);
      // With the receive timeout set, a silent client makes SSL_accept report WANT_READ every 50
      // ms, so the handshake is retried until it completes or a stop is asked; any other error
      // abandons the connection.
      if (accepted == 1 || SSL_get_error(ssl, accepted) != SSL_ERROR_WANT_READ) break;
      // Clearing OpenSSL's per-thread error queue keeps an old entry from being taken as the cause
      // of a later failure.
      ERR_clear_error();
    }
    if (accepted != 1) {
      ERR_clear_error();
      SSL_free(ssl);
      return;
    }
  }
  auto send_bytes = [&](const std::uint8_t* data, std::size_t size) {
    if (ssl != nullptr) return SSL_write(ssl, data, static_cast<int>(size)) > 0;
    return ::send(fd, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
  };
  std::vector<std::uint8_t> in;
  // Counts complete frames from the start of in, which is never trimmed, so read_until(3) after
  // read_until(2) waits for exactly one more frame. It returns false on a stop, end of stream or
  // read error.
  auto read_until = [&](std::size_t frames) {
    while (!stopping_) {
      std::size_t at = 0;
      std::size_t complete = 0;
      while (complete < frames) {
        std::size_t end = frame_end(in, at);
        if (end == 0) break;
        at = end;
        ++complete;
      }
      if (complete == frames) return true;
      std::uint8_t chunk[4096];
      long got =
          ssl != nullptr ? SSL_read(ssl, chunk, sizeof chunk) : ::recv(fd, chunk, sizeof chunk, 0);
      if (got > 0) {
        in.insert(in.end(), chunk, chunk + got);
        std::lock_guard lock(mutex_);
        // received_ gets every byte read, decrypted under TLS, including any beyond the frames
        // counted.
        received_.insert(received_.end(), chunk, chunk + got);
        continue;
      }
      // A receive timeout shows up as WANT_READ under TLS or as EAGAIN without it; both only loop
      // back to recheck stopping_.
      if (ssl != nullptr) {
        int error = SSL_get_error(ssl, static_cast<int>(got));
        ERR_clear_error();
        if (error == SSL_ERROR_WANT_READ) continue;
        return false;
      }
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
      return false;
    }
    return false;
  };
  auto pause = [&](std::chrono::milliseconds duration) {
    auto end = std::chrono::steady_clock::now() + duration;
    while (!stopping_ && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };

  bool ok = read_until(2);  // handshake and status request
  // A positive trickle sends the status one byte per write with that pause after each, so the
  // client receives it in one-byte pieces.
  if (ok && script_.trickle.count() > 0) {
    for (std::uint8_t byte : script_.status) {
      if (stopping_ || !send_bytes(&byte, 1)) {
        ok = false;
        break;
      }
      pause(script_.trickle);
    }
  } else if (ok && !script_.status.empty()) {
    ok = send_bytes(script_.status.data(), script_.status.size());
  }
  // close_after_status skips the ping and pong, so the connection ends right after the status.
  if (ok && !script_.close_after_status)
    ok = read_until(3);  // the ping
  else
    ok = false;
  if (ok) {
    pause(script_.pong_delay);
    switch (script_.pong) {
      case GameServerScript::Pong::kEcho: {
        // A fixed pong: packet id 1 and an 8-byte value whose last byte is 42, sent whatever the
        // ping held.
        std::vector<std::uint8_t> ping = game_frame({0x01, 0, 0, 0, 0, 0, 0, 0, 42});
        send_bytes(ping.data(), ping.size());
        break;
      }
      case GameServerScript::Pong::kRaw:
        send_bytes(script_.pong_bytes.data(), script_.pong_bytes.size());
        break;
      case GameServerScript::Pong::kClose:
        break;
      case GameServerScript::Pong::kSilent:
        // Holds the connection open without answering for up to 30 seconds, or until a stop is
        // asked.
        pause(std::chrono::seconds(30));
        break;
    }
  }
  if (ssl != nullptr) {
    (void)SSL_shutdown(ssl);
    ERR_clear_error();
    SSL_free(ssl);
  }
  // Let the client read what was sent before the socket closes under it.
  ::shutdown(fd, SHUT_WR);
  pause(std::chrono::milliseconds(0));
}

}  // namespace qm::test
