#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/expected.h"
#include "common/os_error.h"
#include "platform/handle.h"

namespace qm::platform {

enum class SocketErrorKind {
  kAbsent,   // nothing listens there: no such socket file, a stale one, refused, or a full backlog
  kTimeout,  // the time allowed ran out
  kOther,    // any other failure of the system call
};

struct SocketError {
  SocketErrorKind kind = SocketErrorKind::kOther;
  // The call that failed; a time-out is ETIMEDOUT. A resolver failure is "getaddrinfo" with the
  // nearest errno ("Name or service not known" becomes ENXIO).
  OsError cause;
};

template <class T>
using SocketResult = Expected<T, SocketError>;

// One resolved address of a TCP peer, held as the system's socket address bytes.
struct SocketAddress {
  std::array<std::uint8_t, 128> bytes{};
  std::uint32_t size = 0;

  // "127.0.0.1:25565" or "[::1]:25565".
  std::string to_string() const;
};

// The addresses of `host` and `port` from the system resolver, in its order.
SocketResult<std::vector<SocketAddress>> resolve_tcp(const std::string& host, std::uint16_t port);

// A connected stream socket (Unix-domain or TCP), owned; close-on-exec. Every transfer is bounded
// by the time it is given and never waits beyond it, and a send to a peer that has gone away
// fails instead of raising SIGPIPE.
class StreamSocket {
 public:
  StreamSocket() = default;

  // Connects to the Unix-domain socket at `path` without ever waiting: a listener whose backlog
  // is full counts as absent, like one that is not there. A path too long for a socket address
  // fails as kOther.
  static SocketResult<StreamSocket> connect_local(const std::string& path);
  // Connects over TCP, waiting at most `timeout` for the connection; Nagle's delay is switched
  // off so small frames leave at once.
  static SocketResult<StreamSocket> connect_tcp(const SocketAddress& address,
                                                std::chrono::milliseconds timeout);

  bool is_open() const { return handle_.is_open(); }
  // The handle, for a main loop that watches it; the socket keeps owning it.
  const Handle& handle() const { return handle_; }
  // Sends some of `bytes`, waiting at most `timeout` for room; the count sent (at least 1).
  SocketResult<std::size_t> send_some(std::span<const std::uint8_t> bytes,
                                      std::chrono::milliseconds timeout);
  // Receives into `buffer`, waiting at most `timeout` for data; 0 means the peer closed.
  SocketResult<std::size_t> receive_some(std::span<std::uint8_t> buffer,
                                         std::chrono::milliseconds timeout);
  void close() noexcept { handle_ = Handle(); }

 private:
  friend class LocalListener;
  explicit StreamSocket(Handle handle) : handle_(std::move(handle)) {}
  Handle handle_;
};

// A listening Unix-domain stream socket, owned; close-on-exec and non-blocking, so that a main
// loop can watch it and accept without ever waiting.
class LocalListener {
 public:
  LocalListener() = default;

  // Listens at `path`, first removing whatever socket file is there: only a caller that knows no
  // live listener can own the path (the holder of a lock beside it) may call it. A path too long
  // for a socket address fails with ENAMETOOLONG.
  static SocketResult<LocalListener> listen_at(const std::string& path);

  bool is_open() const { return socket_.is_open(); }
  // The handle a main loop watches for waiting connections.
  const Handle& handle() const { return socket_.handle(); }
  // Takes one waiting connection, non-blocking and close-on-exec; kAbsent when none waits.
  SocketResult<StreamSocket> accept();

 private:
  StreamSocket socket_;
};

}  // namespace qm::platform
