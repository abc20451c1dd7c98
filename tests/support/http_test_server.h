#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/http_reply.h"
#include "tests/support/tls_test_ca.h"

namespace qm::test {

using Handler = std::function<Reply(const RecordedRequest&)>;

struct HttpTestServerOptions {
  std::optional<TlsIdentity> tls;  // serve https with this certificate
  // Accept connections but never read from them (nor do a TLS handshake): a peer that hangs
  // while the connection is being set up.
  bool stall_after_accept = false;
};

// A scriptable HTTP/1.1 server on 127.0.0.1 for tests, written on raw sockets so it can misbehave
// in ways a real server library would correct (whole body to a range, wrong lengths, cut
// connections). One thread per connection, keep-alive, every request logged.
//
// Replies are chosen per request in this order: a reply queued for the method and path (first in,
// first out), the route for the method and path, the longest matching prefix route, else 404.
class HttpTestServer {
 public:
  explicit HttpTestServer(HttpTestServerOptions options = {});
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  std::uint16_t port() const { return port_; }
  bool is_tls() const { return options_.tls.has_value(); }
  // "http://127.0.0.1:<port>/" (or https).
  std::string base_url() const;
  // A connect-to route sending "<host>:<port_from>" to this server.
  std::string route_for(const std::string& host, std::uint16_t port_from = 443) const;

  // `path` is matched without the query; "*" as method matches any method.
  void route(std::string method, std::string path, Handler handler);
  void route_prefix(std::string method, std::string prefix, Handler handler);
  void enqueue(std::string method, std::string path, Reply reply);

  std::vector<RecordedRequest> requests() const;
  // The requests to `path` (matched without the query), in the order they came.
  std::vector<RecordedRequest> requests_to(std::string_view path) const;
  std::size_t request_count() const;
  std::size_t connections_accepted() const;
  // The most connections in use at once. A connection is in use from its accept until the server
  // starts to send the last piece of its last reply on it, so one that streams a long body counts
  // to the body's end. A client drops a connection only once it has what it waits for, so a
  // connection it closed before opening the next never counts with the next, however late its
  // close reaches the server; one it leaves idle counts again when it is used again, and not at
  // all if it never is.
  std::size_t max_concurrent_connections() const;

  // Closes the listening socket and every connection and joins all threads; idempotent.
  void stop();

 private:
  class Connection;

  void accept_loop();
  void serve(std::shared_ptr<Connection> connection);
  // Marks a piece of a reply about to leave on connection `number`: it is in use until then.
  void note_send(std::size_t number);
  Reply choose_reply(const RecordedRequest& request);
  bool send_reply(Connection& connection, const Reply& reply, bool head_only);
  // Sleeps, waking early when the server stops; false when it stopped.
  bool pause(std::chrono::milliseconds duration);

  HttpTestServerOptions options_;
  std::shared_ptr<void> tls_context_;  // SSL_CTX, kept opaque to spare users the OpenSSL headers
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread acceptor_;

  std::atomic<bool> stopping_{false};
  std::mutex stop_mutex_;
  std::condition_variable stop_cv_;

  mutable std::mutex mutex_;
  std::vector<std::thread> threads_;
  std::vector<std::shared_ptr<Connection>> open_connections_;
  std::map<std::pair<std::string, std::string>, Handler> routes_;
  std::vector<std::pair<std::pair<std::string, std::string>, Handler>> prefix_routes_;
  std::map<std::pair<std::string, std::string>, std::deque<Reply>> queued_;
  std::vector<RecordedRequest> log_;
  std::size_t accepted_ = 0;
  // When each connection was in use, by the order of the events that say so: a connection's span
  // runs from its accept to the start of its last reply. The order is taken under `mutex_`.
  struct Span {
    std::uint64_t accepted = 0;
    std::uint64_t last_send = 0;
  };
  std::vector<Span> spans_;  // by connection number, from 1
  std::uint64_t events_ = 0;
};

// A loopback port with nothing listening on it: connecting is refused. The port stays bound (but
// not listening) for the object's life so nobody else takes it.
class ClosedPort {
 public:
  ClosedPort();
  ~ClosedPort();
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace qm::test
