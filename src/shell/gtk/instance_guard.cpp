#include "shell/gtk/instance_guard.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "shell/api/handover.h"

namespace qm::shell::gtk {
namespace {

constexpr auto kConnectPatience = std::chrono::seconds(2);
constexpr guint kReadPatienceMs = 2000;

bool socket_address(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  return true;
}

bool write_all(int fd, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Hands the message to the running launcher. Retries for a short while: the primary may hold the
// lock but not listen yet.
bool hand_over(const std::string& socket_path, const HandoverMessage& message) {
  sockaddr_un address;
  if (!socket_address(socket_path, address)) return false;
  const std::string frame = encode_handover(message);
  auto deadline = std::chrono::steady_clock::now() + kConnectPatience;
  while (true) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      bool ok = write_all(fd, frame);
      ::close(fd);
      return ok;
    }
    ::close(fd);
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// One accepted connection being read on the main loop.
struct Connection {
  int fd = -1;
  std::string data;
  guint watch = 0;
  guint timer = 0;
  std::function<void(HandoverMessage)>* on_message = nullptr;
};

void finish(Connection* connection) {
  if (connection->watch) g_source_remove(connection->watch);
  if (connection->timer) g_source_remove(connection->timer);
  ::close(connection->fd);
  delete connection;
}

gboolean on_readable(gint fd, GIOCondition, gpointer user_data) {
  auto* connection = static_cast<Connection*>(user_data);
  char buffer[4096];
  ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return G_SOURCE_CONTINUE;
  if (n > 0) connection->data.append(buffer, static_cast<std::size_t>(n));
  std::optional<std::size_t> size = handover_frame_size(connection->data);
  bool complete = size && connection->data.size() >= *size;
  bool broken = n <= 0 || (connection->data.size() >= 4 && !size) ||
                connection->data.size() > kMaxHandoverBytes + 4;
  if (!complete && !broken) return G_SOURCE_CONTINUE;

  std::optional<HandoverMessage> message;
  if (complete) message = decode_handover(std::string_view(connection->data).substr(0, *size));
  auto* on_message = connection->on_message;
  connection->watch = 0;
  finish(connection);
  if (message) (*on_message)(std::move(*message));
  return G_SOURCE_REMOVE;
}

gboolean on_read_timeout(gpointer user_data) {
  auto* connection = static_cast<Connection*>(user_data);
  connection->timer = 0;
  finish(connection);
  return G_SOURCE_REMOVE;
}

gboolean on_connection(gint fd, GIOCondition, gpointer user_data) {
  int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (client < 0) return G_SOURCE_CONTINUE;
  auto* connection = new Connection;
  connection->fd = client;
  connection->on_message = static_cast<std::function<void(HandoverMessage)>*>(user_data);
  connection->watch = g_unix_fd_add(client, G_IO_IN, on_readable, connection);
  connection->timer = g_timeout_add(kReadPatienceMs, on_read_timeout, connection);
  return G_SOURCE_CONTINUE;
}

// Makes `folder` and every missing folder above it, each private to the user. A runtime folder
// that does not exist yet must not leave the guard without its lock, or two launchers would run
// side by side.
void make_private_folders(const std::string& folder) {
  for (std::size_t at = folder.find('/', 1); at != std::string::npos;
       at = folder.find('/', at + 1)) {
    ::mkdir(folder.substr(0, at).c_str(), 0700);
  }
  ::mkdir(folder.c_str(), 0700);
}

}  // namespace

InstanceGuard::~InstanceGuard() {
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

InstanceRole InstanceGuard::acquire(const HandoverMessage& message) {
  make_private_folders(folder_);
  const std::string lock_path = folder_ + "/instance.lock";
  const std::string socket_path = folder_ + "/instance.sock";
  // The lock is close-on-exec: a game or lock holder that inherited it would keep every later
  // start from running while it lives.
  auto lock = platform::FileLock::try_acquire(lock_path);
  if (!lock && lock.error().busy) {
    if (hand_over(socket_path, message)) return InstanceRole::kHandedOver;
    // The lock is held, but nobody took the hand-over within the patience: a launcher that could
    // not open its socket, or one that is ending. Ending here too would leave the player with no
    // window at all, so this start runs; it holds the guard when the other one has gone by now.
    lock = platform::FileLock::try_acquire(lock_path);
  }
  if (!lock) return InstanceRole::kPrimary;
  lock_.emplace(std::move(*lock));
  // Only the lock holder may remove a socket left by a launcher that died.
  ::unlink(socket_path.c_str());
  sockaddr_un address;
  if (!socket_address(socket_path, address)) return InstanceRole::kPrimary;
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listen_fd_ < 0) return InstanceRole::kPrimary;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 8) != 0) {
    ::close(listen_fd_);
    listen_fd_ = -1;
  }
  return InstanceRole::kPrimary;
}

void InstanceGuard::listen(std::function<void(HandoverMessage)> on_message) {
  on_message_ = std::move(on_message);
  if (listen_fd_ < 0) return;
  g_unix_fd_add(listen_fd_, G_IO_IN, on_connection, &on_message_);
}

}  // namespace qm::shell::gtk
