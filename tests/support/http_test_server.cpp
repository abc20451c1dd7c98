/*
 * Runs a scriptable HTTP/1.1 server on loopback sockets, plain or TLS. An acceptor thread takes
 * each connection and starts a serving thread for it, which parses request heads and bodies by
 * hand and logs each request. It picks a reply from queued replies, exact routes or prefix routes,
 * and writes it with optional delays, stalls, cuts, flipped bytes or excess bytes. Route tables,
 * the log, open connections and send-event spans are shared under one mutex, while a second mutex
 * and condition variable only wake sleepers once stop() sets the stopping flag. stop() joins the
 * acceptor before it shuts open connections and joins their threads.
 */
#include "tests/support/http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <system_error>

#include "network/http_text.h"

namespace qm::test {
namespace {

using network::ascii_lower;

// A request head that grows past this many bytes without its blank line ends the connection;
// read_line uses the same limit for a single line.
constexpr std::size_t kMaxHead = 64 * 1024;
// The largest piece handed to one send or SSL_write, and also the slice size for paced bodies, so
// slice_pause applies once per mebibyte.
constexpr std::size_t kWriteSlice = 1024 * 1024;

[[noreturn]] void throw_errno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

int bind_loopback(std::uint16_t& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw_errno("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw_errno("bind");
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw_errno("getsockname");
  }
  port = ntohs(address.sin_port);
  return fd;
}

// Only fills the status line. Any status not listed gets the generic word "Status", so unusual
// codes still form a well-shaped line.
const char* reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 416:
      return "Range Not Satisfiable";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// 1xx, 204 and 304 replies carry no body, so send_reply stops after the head for them even when
// the script set one.
bool body_allowed(int status) { return status >= 200 && status != 204 && status != 304; }

// Lowercase hex with no prefix for chunk-size lines; for example 4096 gives "1000". Twenty
// characters hold any 64-bit value, which needs at most 16 hex digits.
std::string hex(std::size_t value) {
  char digits[20];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, 16);
  (void)error;
  return std::string(digits, end);
}

}  // namespace

// One accepted socket, plain or TLS. `shutdown` may be called from another thread to wake a
// blocked read; the descriptor is closed only when the last owner lets go.
class HttpTestServer::Connection {
 public:
  // `before_send` runs before every piece of a reply is handed to the socket.
  Connection(int fd, std::size_t number, std::function<void()> before_send)
      : fd_(fd), number_(number), before_send_(std::move(before_send)) {}
  // Runs once both the serving thread and open_connections_ have dropped their shared_ptr, so
  // stop() can still call shutdown while the thread is running.
  ~Connection() {
    if (ssl_ != nullptr) SSL_free(ssl_);
    ::close(fd_);
  }

  // Does the server side of the TLS handshake on the accepted socket. On failure it clears
  // OpenSSL's per-thread error queue so the error does not show up in later calls, and returns
  // false. Any SNI name the client sent is kept for RecordedRequest.tls_server_name.
  bool start_tls(SSL_CTX* context) {
    ssl_ = SSL_new(context);
    SSL_set_fd(ssl_, fd_);
    if (SSL_accept(ssl_) != 1) {
      ERR_clear_error();
      return false;
    }
    const char* name = SSL_get_servername(ssl_, TLSEXT_NAMETYPE_host_name);
    if (name != nullptr) server_name_ = name;
    return true;
  }

  // Returns the bytes read, 0 on an orderly close, or a negative value on error, the same way for
  // TLS and plain sockets. SSL_read takes an int, so each read asks for at most 2^30 bytes, and a
  // plain recv is retried when a signal interrupts it.
  long read_some(char* buffer, std::size_t size) {
    if (ssl_ != nullptr) {
      int n = SSL_read(ssl_, buffer, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
      if (n <= 0) ERR_clear_error();
      return n;
    }
    ssize_t n;
    do {
      n = ::recv(fd_, buffer, size, 0);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  // Calls before_send_ before each slice, so note_send stamps the use before the bytes leave. A
  // partial write shrinks the view and loops. A plain send interrupted by a signal retries the
  // same slice and calls before_send_ again. Any failure, including a closed peer, returns false.
  bool write_all(std::string_view data) {
    while (!data.empty()) {
      std::size_t slice = std::min(data.size(), kWriteSlice);
      before_send_();
      long n;
      if (ssl_ != nullptr) {
        n = SSL_write(ssl_, data.data(), static_cast<int>(slice));
        if (n <= 0) ERR_clear_error();
      } else {
        n = ::send(fd_, data.data(), slice, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
      }
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Shuts both directions without closing the descriptor, so a thread blocked in read_some wakes
  // with 0 while this object still owns the fd number.
  void shutdown() { ::shutdown(fd_, SHUT_RDWR); }

  // Ends the reply with a FIN and reads whatever the client still sends until it closes too.
  // Closing a socket that holds unread bytes sends a reset, and a reset can make the client's
  // kernel drop reply bytes it has not handed to the client yet: tests would then see a cut
  // where the script sent a whole (or an over-long) body.
  void close_gracefully() {
    // SSL_shutdown sends the TLS close_notify ahead of the TCP FIN. Its result is ignored because
    // the socket is drained and shut either way.
    if (ssl_ != nullptr) {
      (void)SSL_shutdown(ssl_);
      ERR_clear_error();
    }
    ::shutdown(fd_, SHUT_WR);
    // Each draining recv waits at most 2 seconds, so a silent client that never closes releases
    // the thread after that long.
    const timeval limit{.tv_sec = 2, .tv_usec = 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char sink[4096];
    while (::recv(fd_, sink, sizeof sink, 0) > 0) {
    }
    shutdown();
  }

  std::size_t number() const { return number_; }
  const std::string& server_name() const { return server_name_; }

 private:
  int fd_;
  // Accept order starting at 1. It also locates this connection's entry in spans_ (index number -
  // 1) and is stamped on each RecordedRequest.
  std::size_t number_;
  std::function<void()> before_send_;
  // Null for plain connections, and every I/O method branches on it.
  SSL* ssl_ = nullptr;
  std::string server_name_;
};

// SIGPIPE is ignored process-wide. The PEM certificate and key are loaded from memory into a fresh
// SSL_CTX before binding, so a bad identity throws before any thread starts. The context takes its
// own references, which is why the parsed certificate and key are freed right after.
HttpTestServer::HttpTestServer(HttpTestServerOptions options) : options_(std::move(options)) {
  // A client that hangs up mid-reply must not kill the test process.
  ::signal(SIGPIPE, SIG_IGN);
  if (options_.tls) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (context == nullptr) throw std::runtime_error("SSL_CTX_new");
    // Owning the context here means it is freed even if a later step of the constructor throws.
    tls_context_ =
        std::shared_ptr<void>(context, [](void* p) { SSL_CTX_free(static_cast<SSL_CTX*>(p)); });
    BIO* cert_bio = BIO_new_mem_buf(options_.tls->certificate_pem.data(),
                                    static_cast<int>(options_.tls->certificate_pem.size()));
    X509* cert = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
    BIO_free(cert_bio);
    BIO* key_bio = BIO_new_mem_buf(options_.tls->private_key_pem.data(),
                                   static_cast<int>(options_.tls->private_key_pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
    BIO_free(key_bio);
    // A null certificate or key short-circuits before either is installed; both are freed on every
    // path, since the OpenSSL free calls accept null.
    bool ok = cert != nullptr && key != nullptr && SSL_CTX_use_certificate(context, cert) == 1 &&
              SSL_CTX_use_PrivateKey(context, key) == 1;
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!ok) throw std::runtime_error("test server: bad TLS identity");
  }
  listen_fd_ = bind_loopback(port_);
  if (::listen(listen_fd_, 128) != 0) throw_errno("listen");
  // Starts last, once listen_fd_ and port_ are set, because accept_loop reads them.
  acceptor_ = std::thread([this] { accept_loop(); });
}

HttpTestServer::~HttpTestServer() { stop(); }

std::string HttpTestServer::base_url() const {
  return std::string(is_tls() ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/";
}

std::string HttpTestServer::route_for(const std::string& host, std::uint16_t port_from) const {
  return host + ":" + std::to_string(port_from) + ":127.0.0.1:" + std::to_string(port_);
}

// A later route for the same method and path replaces the earlier handler.
void HttpTestServer::route(std::string method, std::string path, Handler handler) {
  std::lock_guard lock(mutex_);
  routes_[{std::move(method), std::move(path)}] = std::move(handler);
}

// Prefix routes stay in insertion order. choose_reply takes the longest match, and among prefixes
// of equal length the one added last wins because of its >= test.
void HttpTestServer::route_prefix(std::string method, std::string prefix, Handler handler) {
  std::lock_guard lock(mutex_);
  prefix_routes_.push_back({{std::move(method), std::move(prefix)}, std::move(handler)});
}

// Each method and path pair has its own FIFO, and each queued reply is used once and then removed.
void HttpTestServer::enqueue(std::string method, std::string path, Reply reply) {
  std::lock_guard lock(mutex_);
  queued_[{std::move(method), std::move(path)}].push_back(std::move(reply));
}

std::vector<RecordedRequest> HttpTestServer::requests() const {
  std::lock_guard lock(mutex_);
  return log_;
}

// Filters a copy of the log taken under the lock, so mutex_ is not held while matching. Moving out
// of that temporary copy leaves the log itself untouched.
std::vector<RecordedRequest> HttpTestServer::requests_to(std::string_view path) const {
  std::vector<RecordedRequest> found;
  for (RecordedRequest& request : requests()) {
    if (request.path() == path) found.push_back(std::move(request));
  }
  return found;
}

std::size_t HttpTestServer::request_count() const {
  std::lock_guard lock(mutex_);
  return log_.size();
}

std::size_t HttpTestServer::connections_accepted() const {
  std::lock_guard lock(mutex_);
  return accepted_;
}

// For each span start, counts the spans that had begun by then and had not yet begun their last
// send. For example, with spans [1,5], [2,3] and [4,6]: at 1 one is in use, at 2 two, at 4 two
// ([1,5] and [4,6]), so the result is 2.
std::size_t HttpTestServer::max_concurrent_connections() const {
  std::lock_guard lock(mutex_);
  // The most spans that overlap are all in use at the start of the latest of them.
  std::size_t most = 0;
  for (const Span& at : spans_) {
    const auto in_use = std::count_if(spans_.begin(), spans_.end(), [&](const Span& span) {
      return span.accepted <= at.accepted && at.accepted <= span.last_send;
    });
    most = std::max(most, static_cast<std::size_t>(in_use));
  }
  return most;
}

void HttpTestServer::stop() {
  // Only the first caller gets past the exchange, so the destructor after an explicit stop() does
  // nothing.
  if (stopping_.exchange(true)) return;
  { std::lock_guard lock(stop_mutex_); }
  stop_cv_.notify_all();
  // shutdown wakes the acceptor blocked in accept().
  ::shutdown(listen_fd_, SHUT_RDWR);
  // Joining the acceptor before threads_ is swapped out guarantees no serving thread is added
  // afterwards.
  acceptor_.join();
  ::close(listen_fd_);
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    // Shutting each open connection wakes threads blocked in reads, while threads in pause or a
    // stall wake through stop_cv_. The joins happen outside mutex_ because each thread's finish
    // step takes it.
    for (auto& connection : open_connections_) connection->shutdown();
    threads.swap(threads_);
  }
  for (auto& thread : threads) thread.join();
}

void HttpTestServer::accept_loop() {
  while (!stopping_) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // EINTR and an aborted pending connection are retried. Any other error, including the one
      // after stop() shuts the listening socket, ends the loop.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    // Held across the stopping check and the registration, so either stop() later finds this
    // connection and its thread, or this loop sees stopping_ and closes the fd.
    std::lock_guard lock(mutex_);
    if (stopping_) {
      ::close(fd);
      return;
    }
    // Numbers start at 1, so span index number - 1 is the one pushed just below.
    const std::size_t number = ++accepted_;
    auto connection =
        std::make_shared<Connection>(fd, number, [this, number] { note_send(number); });
    ++events_;
    // A new span starts and ends at its accept event until a first send moves last_send.
    spans_.push_back({.accepted = events_, .last_send = events_});
    open_connections_.push_back(connection);
    threads_.emplace_back([this, connection] { serve(connection); });
  }
}

void HttpTestServer::note_send(std::size_t number) {
  // Taken before the bytes leave, so it comes before anything the client does once they have
  // reached it: closing this connection, opening the next.
  std::lock_guard lock(mutex_);
  // One counter orders the accepts and sends of all connections, so spans from different
  // connections can be compared.
  spans_[number - 1].last_send = ++events_;
}

bool HttpTestServer::pause(std::chrono::milliseconds duration) {
  std::unique_lock lock(stop_mutex_);
  // wait_for with a predicate returns true once stopping_ is set, so the negation yields false on
  // stop. A zero duration returns true at once unless the server is already stopping.
  return !stop_cv_.wait_for(lock, duration, [this] { return stopping_.load(); });
}

void HttpTestServer::serve(std::shared_ptr<Connection> connection) {
  // Every exit path calls finish. While stopping it only shuts the socket, so stop() is not
  // delayed by a graceful drain; otherwise the client gets a FIN and the drain. Either way the
  // connection leaves open_connections_.
  auto finish = [&] {
    if (stopping_) {
      connection->shutdown();
    } else {
      connection->close_gracefully();
    }
    std::lock_guard lock(mutex_);
    std::erase(open_connections_, connection);
  };
  // Waits for stop without reading or starting TLS, so the client holds a connected socket that
  // never answers.
  if (options_.stall_after_accept) {
    std::unique_lock lock(stop_mutex_);
    stop_cv_.wait(lock, [this] { return stopping_.load(); });
    lock.unlock();
    return finish();
  }
  if (options_.tls && !connection->start_tls(static_cast<SSL_CTX*>(tls_context_.get()))) {
    return finish();
  }

  std::string buffer;
  char chunk[64 * 1024];
  // Makes `buffer` hold at least `size` bytes; false when the peer went away.
  auto fill = [&](std::size_t size) {
    while (buffer.size() < size) {
      long n = connection->read_some(chunk, sizeof chunk);
      if (n <= 0) return false;
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
    return true;
  };
  // Takes one CRLF-ended line off the front of buffer, reading more as needed. It fails when the
  // buffer passes kMaxHead without a CRLF or the peer leaves.
  auto read_line = [&](std::string& line) {
    std::size_t end;
    while ((end = buffer.find("\r\n")) == std::string::npos) {
      if (buffer.size() > kMaxHead || !fill(buffer.size() + 1)) return false;
    }
    line = buffer.substr(0, end);
    buffer.erase(0, end + 2);
    return true;
  };

  while (!stopping_) {
    std::size_t head_end;
    // Bytes after the blank line stay in buffer as the start of the body or of a pipelined next
    // request.
    while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (buffer.size() > kMaxHead || !fill(buffer.size() + 1)) return finish();
    }
    std::string_view head(buffer.data(), head_end);
    RecordedRequest request;
    request.connection = connection->number();
    request.tls_server_name = connection->server_name();
    auto line_end = head.find("\r\n");
    std::string_view request_line = head.substr(0, line_end);
    auto first_space = request_line.find(' ');
    auto last_space = request_line.rfind(' ');
    // The request line needs two distinct spaces. The target is whatever lies between the first
    // and last space, and the version after the last is not checked. A malformed line ends the
    // connection without a reply.
    if (first_space == std::string_view::npos || last_space == first_space) return finish();
    request.method = std::string(request_line.substr(0, first_space));
    request.target =
        std::string(request_line.substr(first_space + 1, last_space - first_space - 1));
    // A head with only a request line has no header lines.
    std::string_view rest = line_end == std::string_view::npos ? "" : head.substr(line_end + 2);
    while (!rest.empty()) {
      auto end = rest.find("\r\n");
      std::string_view field = rest.substr(0, end);
      rest = end == std::string_view::npos ? "" : rest.substr(end + 2);
      auto colon = field.find(':');
      // Lines without a colon are skipped. Names keep their case, and values lose surrounding
      // whitespace.
      if (colon == std::string_view::npos) continue;
      request.headers.emplace_back(std::string(field.substr(0, colon)),
                                   std::string(network::trim_ows(field.substr(colon + 1))));
    }
    buffer.erase(0, head_end + 4);

    // Sends the interim 100 response before reading the body, so a client waiting for it goes on.
    if (auto expect = request.header("Expect"); expect && ascii_lower(*expect) == "100-continue") {
      if (!connection->write_all("HTTP/1.1 100 Continue\r\n\r\n")) return finish();
    }
    auto transfer = request.header("Transfer-Encoding");
    if (transfer && ascii_lower(*transfer) == "chunked") {
      for (;;) {
        std::string size_line;
        if (!read_line(size_line)) return finish();
        std::size_t size = 0;
        // Parses hex up to the first non-hex character, so chunk extensions after ';' are ignored.
        // Text that does not parse leaves size at 0 and is handled as the last chunk.
        std::from_chars(size_line.data(), size_line.data() + size_line.size(), size, 16);
        if (size == 0) {
          std::string trailer;
          // Trailer lines after the zero chunk are read and dropped up to the empty line.
          do {
            if (!read_line(trailer)) return finish();
          } while (!trailer.empty());
          break;
        }
        // Waits for the chunk data plus the two bytes of its CRLF, then drops both.
        if (!fill(size + 2)) return finish();
        request.body.append(buffer, 0, size);
        buffer.erase(0, size + 2);
      }
    } else if (auto length = request.header("Content-Length")) {
      std::size_t size = 0;
      // An unparsable Content-Length leaves size at 0, so the request gets an empty body.
      std::from_chars(length->data(), length->data() + length->size(), size);
      if (!fill(size)) return finish();
      request.body = buffer.substr(0, size);
      buffer.erase(0, size);
    }

    {
      std::lock_guard lock(mutex_);
      // Logged before the reply is chosen, so handlers and tests watching request_count see the
      // request even when its reply stalls.
      log_.push_back(request);
    }
    Reply reply = choose_reply(request);
    auto connection_header = request.header("Connection");
    bool keep = send_reply(*connection, reply, request.method == "HEAD");
    // The connection ends when send_reply returns false (a close-framed, cut, stopped or failed
    // reply) or the client asked to close. Otherwise the loop parses the next request from what is
    // left in buffer.
    if (!keep || (connection_header && ascii_lower(*connection_header) == "close")) return finish();
  }
  // Reached when stopping_ was set between requests.
  finish();
}

// Queued replies come first, looked up by the exact method and then by "*". Exact routes follow in
// the same order, then the longest prefix route.
Reply HttpTestServer::choose_reply(const RecordedRequest& request) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    const std::string path = request.path();
    for (const auto& method : {request.method, std::string("*")}) {
      auto queue = queued_.find({method, path});
      if (queue != queued_.end() && !queue->second.empty()) {
        Reply reply = std::move(queue->second.front());
        queue->second.pop_front();
        return reply;
      }
    }
    for (const auto& method : {request.method, std::string("*")}) {
      auto found = routes_.find({method, path});
      if (found != routes_.end()) {
        // The handler is copied out and runs after mutex_ is released, so it may call route,
        // enqueue or requests itself.
        handler = found->second;
        break;
      }
    }
    if (!handler) {
      std::size_t best = 0;
      for (const auto& [key, candidate] : prefix_routes_) {
        bool method_matches = key.first == "*" || key.first == request.method;
        // For example, prefixes "/a" and "/a/b" both match "/a/b/c", and "/a/b" wins with length
        // 4. An empty prefix matches every path.
        if (method_matches && path.starts_with(key.second) && key.second.size() >= best) {
          best = key.second.size();
          handler = candidate;
        }
      }
    }
  }
  if (!handler) return text_reply(404, "not found");
  try {
    return handler(request);
  } catch (const std::exception& error) {
    // A throwing handler is a broken test; say so loudly instead of hanging the client.
    std::cerr << "test server handler threw: " << error.what() << "\n";
    return text_reply(500, error.what());
  }
}

// Returns whether the connection may carry another request. It is false on stop, a stall, a cut
// body, close framing, a Connection: close reply or a failed write.
bool HttpTestServer::send_reply(Connection& connection, const Reply& reply, bool head_only) {
  if (reply.gate) reply.gate->wait(stopping_);
  if (!pause(reply.delay_before_head)) return false;
  // A stalled reply sends nothing and holds the thread until stop, so the client waits for a head
  // that never comes.
  if (reply.stall) {
    std::unique_lock lock(stop_mutex_);
    stop_cv_.wait(lock, [this] { return stopping_.load(); });
    return false;
  }

  const std::string_view body = reply.body.view();
  std::string head =
      "HTTP/1.1 " + std::to_string(reply.status) + " " + reason_phrase(reply.status) + "\r\n";
  for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  switch (reply.framing) {
    case Framing::kContentLength:
      // announced_length lets the header claim a size other than what is sent; for example, it can
      // announce 100 while a 60-byte body goes out.
      head += "Content-Length: " + std::to_string(reply.announced_length.value_or(body.size())) +
              "\r\n";
      break;
    case Framing::kChunked:
      head += "Transfer-Encoding: chunked\r\n";
      break;
    // Close framing sends no length: the body ends when the connection closes, which is why
    // closing is forced below.
    case Framing::kClose:
      break;
  }
  const bool closing = reply.close || reply.framing == Framing::kClose;
  if (closing) head += "Connection: close\r\n";
  head += "\r\n";
  if (!connection.write_all(head)) return false;
  // HEAD requests and bodiless statuses still get the framing headers computed from the body.
  if (head_only || !body_allowed(reply.status)) return !closing;
  if (!pause(reply.delay_before_body)) return false;

  // The bytes that go out as the body: possibly cut short, possibly with one byte inverted.
  const std::size_t sent = std::min(body.size(), reply.cut_after.value_or(body.size()));
  auto emit = [&](std::string_view piece) {
    if (piece.empty()) return true;
    if (reply.framing != Framing::kChunked) return connection.write_all(piece);
    return connection.write_all(hex(piece.size()) + "\r\n") && connection.write_all(piece) &&
           connection.write_all("\r\n");
  };
  std::string_view part = body.substr(0, sent);
  // The flipped byte goes out as its own piece, and its own chunk under chunked framing, right
  // after the bytes before it. A flip index at or past the sent length is ignored.
  if (reply.flip_byte && *reply.flip_byte < sent) {
    std::size_t at = *reply.flip_byte;
    const char flipped = static_cast<char>(~body[at]);
    if (!emit(part.substr(0, at)) || !emit(std::string_view(&flipped, 1))) return false;
    part.remove_prefix(at + 1);
  }
  // A cut only counts when it removes bytes. cut_after equal to the body size sends the whole body
  // normally.
  const bool cut = reply.cut_after && *reply.cut_after < body.size();
  // Extra bytes leave in the same write as the body's last piece, so a client reads the body's
  // end and the excess together instead of possibly finishing the body first.
  const bool join_extra = !cut && !reply.extra_bytes.empty() && reply.framing != Framing::kChunked;
  // With slice_pause set, each mebibyte waits first. The loop is skipped when nothing is left
  // after the flip.
  for (std::size_t at = 0; at < part.size(); at += kWriteSlice) {
    if (!pause(reply.slice_pause)) return false;
    const std::string_view slice = part.substr(at, kWriteSlice);
    const bool last = at + kWriteSlice >= part.size();
    if (last && join_extra) {
      if (!emit(std::string(slice) + reply.extra_bytes)) return false;
    } else if (!emit(slice)) {
      return false;
    }
  }
  // After a cut the connection ends without extra bytes or the terminating chunk, so the client
  // sees a short body.
  if (cut) return false;
  // When the part left is empty the loop never ran, so the extra bytes go out alone here.
  if (part.empty() && join_extra && !emit(reply.extra_bytes)) return false;
  // Under chunked framing the extra bytes become a chunk of their own, sent before the terminator.
  if (!join_extra && !reply.extra_bytes.empty() && !emit(reply.extra_bytes)) return false;
  if (reply.framing == Framing::kChunked && !connection.write_all("0\r\n\r\n")) return false;
  return !closing;
}

// Reuses the server's loopback bind but never calls listen.
ClosedPort::ClosedPort() { fd_ = bind_loopback(port_); }

ClosedPort::~ClosedPort() { ::close(fd_); }

}  // namespace qm::test
