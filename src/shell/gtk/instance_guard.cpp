#include "shell/gtk/instance_guard.h"

#include <glib-unix.h>
#include <glib.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <thread>

#include "shell/api/handover.h"
#include "shell/gtk/owned.h"

namespace qm::shell::gtk {
namespace {

constexpr auto kConnectPatience = std::chrono::seconds(2);
constexpr auto kSendPatience = std::chrono::seconds(2);
constexpr guint kReadPatienceMs = 2000;

bool send_all(platform::StreamSocket& socket, const std::string& data) {
  std::span<const std::uint8_t> rest(reinterpret_cast<const std::uint8_t*>(data.data()),
                                     data.size());
  while (!rest.empty()) {
    auto sent = socket.send_some(rest, kSendPatience);
    if (!sent) return false;
    rest = rest.subspan(*sent);
  }
  return true;
}

// Hands the message to the running launcher. Retries for a short while: the primary may hold the
// lock but not listen yet.
bool hand_over(const std::string& socket_path, const HandoverMessage& message) {
  const std::string frame = encode_handover(message);
  auto deadline = std::chrono::steady_clock::now() + kConnectPatience;
  while (true) {
    auto socket = platform::StreamSocket::connect_local(socket_path);
    if (socket) return send_all(*socket, frame);
    if (socket.error().kind != platform::SocketErrorKind::kAbsent) return false;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// One accepted connection being read on the main loop; owned by its two sources, and gone with
// whichever of them ends it.
struct Connection {
  platform::StreamSocket socket;
  std::string data;
  guint watch = 0;
  guint timer = 0;
  std::function<void(HandoverMessage)>* on_message = nullptr;
};

void finish(Connection* connection) {
  if (connection->watch) g_source_remove(connection->watch);
  if (connection->timer) g_source_remove(connection->timer);
  take_data<Connection>(connection);
}

gboolean on_readable(gint, GIOCondition, gpointer user_data) {
  auto* connection = static_cast<Connection*>(user_data);
  std::array<std::uint8_t, 4096> buffer{};
  auto received = connection->socket.receive_some(buffer, std::chrono::milliseconds(0));
  if (!received && received.error().kind == platform::SocketErrorKind::kTimeout) {
    return G_SOURCE_CONTINUE;
  }
  if (received) connection->data.append(reinterpret_cast<const char*>(buffer.data()), *received);
  std::optional<std::size_t> size = handover_frame_size(connection->data);
  bool complete = size && connection->data.size() >= *size;
  bool broken = !received || *received == 0 || (connection->data.size() >= 4 && !size) ||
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

struct Listening {
  platform::LocalListener* listener;
  std::function<void(HandoverMessage)>* on_message;
};

gboolean on_connection(gint, GIOCondition, gpointer user_data) {
  auto* listening = static_cast<Listening*>(user_data);
  auto client = listening->listener->accept();
  if (!client) return G_SOURCE_CONTINUE;
  auto* connection = static_cast<Connection*>(
      callback_data<Connection>(std::move(*client), std::string(), 0u, 0u, listening->on_message));
  connection->watch =
      g_unix_fd_add(connection->socket.handle().native(), G_IO_IN, on_readable, connection);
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

InstanceGuard::~InstanceGuard() = default;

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
  // Only the lock holder may replace a socket left by a launcher that died. Without a socket the
  // launcher still runs; later starts then run beside it once their hand-over finds nobody.
  if (auto listener = platform::LocalListener::listen_at(socket_path)) {
    listener_ = std::move(*listener);
  }
  return InstanceRole::kPrimary;
}

void InstanceGuard::listen(std::function<void(HandoverMessage)> on_message) {
  on_message_ = std::move(on_message);
  if (!listener_.is_open()) return;
  g_unix_fd_add_full(G_PRIORITY_DEFAULT, listener_.handle().native(), G_IO_IN, on_connection,
                     callback_data<Listening>(&listener_, &on_message_), destroy_data<Listening>);
}

}  // namespace qm::shell::gtk
