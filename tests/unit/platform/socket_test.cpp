#include "platform/socket.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/file.h"
#include "tests/support/temp_dir.h"

namespace qm::platform {
namespace {

using namespace std::chrono_literals;

// A Unix-domain socket listening at `path`; connections wait in its backlog unaccepted.
File listen_local(const std::string& path) {
  File fd{Handle(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))};
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  if (::bind(fd.handle().native(), reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
          0 ||
      ::listen(fd.handle().native(), 4) != 0) {
    return File();
  }
  return fd;
}

// A loopback TCP port that is bound but not listening: a connection to it is refused.
std::uint16_t refusing_port(File& holder) {
  holder = File(Handle(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(holder.handle().native(), reinterpret_cast<const sockaddr*>(&address), size) != 0 ||
      ::getsockname(holder.handle().native(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return 0;
  }
  return ntohs(address.sin_port);
}

TEST(Socket, AFailedConnectSaysWhatFailedAndWhetherAnyoneListens) {
  test::TempDir dir;
  test::write_test_file(dir.file("plain"), "not a socket");
  const std::string too_long(200, 'x');
  // Too long, in a folder that is not there: the failure of a short path there.
  const std::string too_long_in_a_missing_folder = dir.file(too_long) + "/s";
  struct Case {
    std::string path;
    SocketErrorKind kind;
    int code;
  };
  const Case cases[] = {
      {dir.file("missing"), SocketErrorKind::kAbsent, ENOENT},
      {dir.file("plain"), SocketErrorKind::kAbsent, ECONNREFUSED},
      {"/" + too_long, SocketErrorKind::kOther, ENAMETOOLONG},
      {too_long_in_a_missing_folder, SocketErrorKind::kAbsent, ENOENT},
      {"", SocketErrorKind::kOther, EINVAL},
  };
  for (const auto& c : cases) {
    auto connected = StreamSocket::connect_local(c.path);
    ASSERT_FALSE(connected) << c.path;
    EXPECT_EQ(connected.error().kind, c.kind) << c.path;
    EXPECT_EQ(connected.error().cause, (OsError{"connect", c.code, c.path}))
        << describe(connected.error().cause);
  }

  File holder;
  const std::uint16_t port = refusing_port(holder);
  ASSERT_NE(port, 0);
  auto addresses = resolve_tcp("127.0.0.1", port);
  ASSERT_TRUE(addresses && !addresses->empty());
  auto refused = StreamSocket::connect_tcp(addresses->front(), 2s);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, SocketErrorKind::kAbsent);
  EXPECT_EQ(refused.error().cause,
            (OsError{"connect", ECONNREFUSED, "127.0.0.1:" + std::to_string(port)}));
}

TEST(Socket, TransfersThatCannotHappenFailWithTheirOwnValue) {
  test::TempDir dir;
  File listener = listen_local(dir.file("s"));
  ASSERT_TRUE(listener.is_open());
  auto connected = StreamSocket::connect_local(dir.file("s"));
  ASSERT_TRUE(connected) << describe(connected.error().cause);
  std::uint8_t buffer[16];

  // Nothing is ever sent by the unaccepted peer: the wait ends at its bound.
  auto waited = connected->receive_some(buffer, 1ms);
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().kind, SocketErrorKind::kTimeout);
  EXPECT_EQ(waited.error().cause, (OsError{"recv", ETIMEDOUT, {}}));

  connected->close();
  auto received = connected->receive_some(buffer, 1ms);
  auto sent = connected->send_some(buffer, 1ms);
  ASSERT_FALSE(received);
  ASSERT_FALSE(sent);
  EXPECT_EQ(received.error().cause, (OsError{"recv", ENOTCONN, {}}));
  EXPECT_EQ(sent.error().cause, (OsError{"send", ENOTCONN, {}}));
  EXPECT_EQ(sent.error().kind, SocketErrorKind::kOther);
}

// A client connecting to `path` is accepted by `listener`, and its bytes arrive.
void expect_a_connection_carries_bytes(LocalListener& listener, const std::string& path) {
  auto client = StreamSocket::connect_local(path);
  ASSERT_TRUE(client) << describe(client.error().cause);
  auto accepted = listener.accept();
  ASSERT_TRUE(accepted) << describe(accepted.error().cause);
  const std::uint8_t hello[] = {'h', 'i'};
  ASSERT_EQ(client->send_some(hello, 1s), 2u);
  std::uint8_t buffer[8];
  auto received = accepted->receive_some(buffer, 5s);
  ASSERT_TRUE(received);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), *received), "hi");
}

// The listener takes the place of a socket file a dead listener left, accepts without waiting,
// and says so when nobody waits; its connections carry bytes both ways.
TEST(LocalListener, ReplacesAStaleSocketAndAcceptsWithoutWaiting) {
  test::TempDir dir;
  const std::string path = dir.file("guard.sock");
  {
    File dead = listen_local(path);  // closed at once: its socket file stays behind
    ASSERT_TRUE(dead.is_open());
  }
  auto listener = LocalListener::listen_at(path);
  ASSERT_TRUE(listener) << describe(listener.error().cause);

  auto nobody = listener->accept();
  ASSERT_FALSE(nobody);
  EXPECT_EQ(nobody.error().kind, SocketErrorKind::kAbsent);

  expect_a_connection_carries_bytes(*listener, path);
}

// A socket whose folder alone is longer than a socket address holds (a demo home deep in a
// checkout) is still listened on and reached, at its own path.
TEST(LocalListener, ASocketInAFolderTooDeepForAnAddressIsListenedOnAndReached) {
  test::TempDir dir;
  const std::string folder = dir.file(std::string(60, 'd')) + "/" + std::string(60, 'e');
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/instance.sock";
  ASSERT_GT(path.size(), sizeof(sockaddr_un::sun_path));

  auto listener = LocalListener::listen_at(path);
  ASSERT_TRUE(listener) << describe(listener.error().cause);
  EXPECT_TRUE(std::filesystem::is_socket(path));
  expect_a_connection_carries_bytes(*listener, path);
}

TEST(LocalListener, APathThatCannotBeASocketAddressIsRefused) {
  test::TempDir dir;
  const std::string too_long(200, 'x');
  struct Case {
    std::string path;
    int code;
  };
  const Case cases[] = {
      {"/" + too_long, ENAMETOOLONG},
      // Too long, in a folder that is not there: the failure of a short path there.
      {dir.file(too_long) + "/s", ENOENT},
  };
  for (const auto& c : cases) {
    auto listener = LocalListener::listen_at(c.path);
    ASSERT_FALSE(listener) << c.path;
    EXPECT_EQ(listener.error().cause, (OsError{"bind", c.code, c.path}))
        << describe(listener.error().cause);
  }
}

}  // namespace
}  // namespace qm::platform
