#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "common/os_error.h"

namespace qm::platform {
namespace {

SocketError os_failure(std::string_view operation, int code, std::string path = {}) {
  SocketErrorKind kind = SocketErrorKind::kOther;
  if (code == ETIMEDOUT) kind = SocketErrorKind::kTimeout;
  return {kind, OsError{operation, code, std::move(path)}};
}

// getaddrinfo's own codes are not errno values; each maps to the errno that says the same.
int resolver_errno(int status, int system_code) {
  switch (status) {
    case EAI_SYSTEM:
      return system_code;
    case EAI_NONAME:
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
      return ENXIO;
    case EAI_AGAIN:
      return EAGAIN;
    case EAI_MEMORY:
      return ENOMEM;
    case EAI_BADFLAGS:
    case EAI_FAMILY:
    case EAI_SERVICE:
    case EAI_SOCKTYPE:
      return EINVAL;
    default:
      return EIO;
  }
}

// A Unix socket address, with what reaches its file: `name` within `folder`, or the path itself
// (`name`) when `folder` is not open.
struct LocalAddress {
  sockaddr_un address{};
  Handle folder;
  std::string name;

  int folder_fd() const { return folder.is_open() ? folder.native() : AT_FDCWD; }
};

// The socket address of `path`, or the errno that says why there is none: EINVAL for an empty
// path, ENAMETOOLONG for one too long. A long path is never cut short: the shortened name would
// be another socket. A path whose folder alone makes it too long (a demo home deep in a checkout,
// a long TMPDIR) is reached through that folder's open descriptor instead,
// "/proc/self/fd/N/name", which `local.folder` keeps open until the caller has bound or connected;
// a folder that cannot be opened fails with the open's own errno, as the path would if it were
// short.
int local_address(const std::string& path, LocalAddress& local) {
  local.address.sun_family = AF_UNIX;
  local.name = path;
  if (path.empty()) return EINVAL;
  std::string reachable = path;
  if (path.size() >= sizeof local.address.sun_path) {
    const std::size_t cut = path.rfind('/');
    if (cut == std::string::npos || cut == 0) return ENAMETOOLONG;
    const int fd = ::open(path.substr(0, cut).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    local.folder = Handle(fd);
    local.name = path.substr(cut + 1);
    reachable = "/proc/self/fd/" + std::to_string(fd) + "/" + local.name;
    if (reachable.size() >= sizeof local.address.sun_path) return ENAMETOOLONG;
  }
  std::memcpy(local.address.sun_path, reachable.data(), reachable.size());
  return 0;
}

// A failed connect to a Unix socket. A missing file, a stale one left by a listener that died, or
// a backlog that is full right now (EAGAIN on a non-blocking Unix socket): nobody to talk to on
// this path.
SocketError local_connect_failure(int code, const std::string& path) {
  SocketError error = os_failure("connect", code, path);
  if (code == ENOENT || code == ECONNREFUSED || code == ENOTSOCK || code == EAGAIN ||
      code == ENOTDIR || code == EACCES) {
    error.kind = SocketErrorKind::kAbsent;
  }
  return error;
}

int poll_timeout(std::chrono::milliseconds timeout) {
  if (timeout.count() <= 0) return 0;
  constexpr int kDayMs = 24 * 3600 * 1000;
  if (timeout.count() > kDayMs) return kDayMs;
  return static_cast<int>(timeout.count());
}

// Waits until the descriptor is ready for `events` or the deadline passes; false on time-out.
SocketResult<bool> wait_ready(int fd, short events,
                              std::chrono::steady_clock::time_point deadline) {
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Round a sub-millisecond rest up, so a wait never ends before its deadline.
    if (left.count() <= 0 && std::chrono::steady_clock::now() < deadline) {
      left = std::chrono::milliseconds(1);
    }
    pollfd entry{fd, events, 0};
    int ready = ::poll(&entry, 1, poll_timeout(left));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_failure("poll", errno));
    }
    if (ready == 0) {
      if (std::chrono::steady_clock::now() < deadline) continue;
      return false;
    }
    return true;
  }
}

}  // namespace

std::string SocketAddress::to_string() const {
  sockaddr_storage storage{};
  std::memcpy(&storage, bytes.data(), std::min<std::size_t>(size, sizeof storage));
  char text[INET6_ADDRSTRLEN] = {};
  if (storage.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&storage);
    ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(in->sin_port));
  }
  if (storage.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&storage);
    ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    return "[" + std::string(text) + "]:" + std::to_string(ntohs(in6->sin6_port));
  }
  return "?";
}

SocketResult<std::vector<SocketAddress>> resolve_tcp(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  const int system_code = errno;
  if (status != 0) {
    return std::unexpected(os_failure("getaddrinfo", resolver_errno(status, system_code), host));
  }
  std::vector<SocketAddress> addresses;
  for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_addrlen > sizeof(SocketAddress::bytes)) continue;
    SocketAddress address;
    std::memcpy(address.bytes.data(), entry->ai_addr, entry->ai_addrlen);
    address.size = static_cast<std::uint32_t>(entry->ai_addrlen);
    addresses.push_back(address);
  }
  ::freeaddrinfo(found);
  return addresses;
}

SocketResult<StreamSocket> StreamSocket::connect_local(const std::string& path) {
  LocalAddress local;
  if (const int code = local_address(path, local); code != 0) {
    return std::unexpected(local_connect_failure(code, path));
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(os_failure("socket", errno));
  StreamSocket socket{Handle(fd)};
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&local.address), sizeof local.address) != 0) {
    return std::unexpected(local_connect_failure(errno, path));
  }
  return socket;
}

SocketResult<LocalListener> LocalListener::listen_at(const std::string& path) {
  LocalAddress local;
  if (const int code = local_address(path, local); code != 0) {
    return std::unexpected(os_failure("bind", code, path));
  }
  // A socket file left by a listener that died would make bind fail. It is removed in the folder
  // the bind goes to, whatever its path names meanwhile.
  if (::unlinkat(local.folder_fd(), local.name.c_str(), 0) != 0 && errno != ENOENT) {
    return std::unexpected(os_failure("unlink", errno, path));
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(os_failure("socket", errno));
  LocalListener listener;
  listener.socket_ = StreamSocket(Handle(fd));
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local.address), sizeof local.address) != 0) {
    return std::unexpected(os_failure("bind", errno, path));
  }
  if (::listen(fd, 8) != 0) return std::unexpected(os_failure("listen", errno, path));
  return listener;
}

SocketResult<StreamSocket> LocalListener::accept() {
  if (!socket_.is_open()) return std::unexpected(os_failure("accept", EBADF));
  while (true) {
    int fd = ::accept4(socket_.handle().native(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) return StreamSocket(Handle(fd));
    const int code = errno;
    if (code == EINTR) continue;
    SocketError error = os_failure("accept", code);
    if (code == EAGAIN || code == EWOULDBLOCK) error.kind = SocketErrorKind::kAbsent;
    return std::unexpected(error);
  }
}

SocketResult<StreamSocket> StreamSocket::connect_tcp(const SocketAddress& address,
                                                     std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const auto* target = reinterpret_cast<const sockaddr*>(address.bytes.data());
  const std::string peer = address.to_string();
  int fd = ::socket(target->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return std::unexpected(os_failure("socket", errno));
  StreamSocket socket{Handle(fd)};
  if (::connect(fd, target, address.size) != 0) {
    if (errno != EINPROGRESS) {
      int code = errno;
      SocketError error = os_failure("connect", code, peer);
      if (code == ECONNREFUSED) error.kind = SocketErrorKind::kAbsent;
      return std::unexpected(error);
    }
    auto ready = wait_ready(fd, POLLOUT, deadline);
    if (!ready) return std::unexpected(ready.error());
    if (!*ready) return std::unexpected(os_failure("connect", ETIMEDOUT, peer));
    int code = 0;
    socklen_t length = sizeof code;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &length) != 0) code = errno;
    if (code != 0) {
      SocketError error = os_failure("connect", code, peer);
      if (code == ECONNREFUSED) error.kind = SocketErrorKind::kAbsent;
      return std::unexpected(error);
    }
  }
  int on = 1;
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return socket;
}

SocketResult<std::size_t> StreamSocket::send_some(std::span<const std::uint8_t> bytes,
                                                  std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  if (!handle_.is_open()) return std::unexpected(os_failure("send", ENOTCONN));
  while (true) {
    // MSG_NOSIGNAL: a peer that has closed gives EPIPE here instead of killing the process.
    ssize_t sent =
        ::send(handle_.native(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0) return static_cast<std::size_t>(sent);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(os_failure("send", errno));
    auto ready = wait_ready(handle_.native(), POLLOUT, deadline);
    if (!ready) return std::unexpected(ready.error());
    if (!*ready) return std::unexpected(os_failure("send", ETIMEDOUT));
  }
}

SocketResult<std::size_t> StreamSocket::receive_some(std::span<std::uint8_t> buffer,
                                                     std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  if (!handle_.is_open()) return std::unexpected(os_failure("recv", ENOTCONN));
  while (true) {
    ssize_t got = ::recv(handle_.native(), buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(os_failure("recv", errno));
    auto ready = wait_ready(handle_.native(), POLLIN, deadline);
    if (!ready) return std::unexpected(ready.error());
    if (!*ready) return std::unexpected(os_failure("recv", ETIMEDOUT));
  }
}

}  // namespace qm::platform
