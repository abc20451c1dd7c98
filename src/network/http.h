#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/config.h"
#include "common/expected.h"
#include "common/result.h"
#include "common/url.h"

namespace qm::network {

struct HttpHeader {
  std::string name;
  std::string value;
  bool operator==(const HttpHeader&) const = default;
};

// A request body produced while it is sent (an upload read from disk). It can be read only once,
// so a request carrying one can never be sent a second time.
class BodySource {
 public:
  virtual ~BodySource() = default;
  // The number of bytes, or nullopt to send the body chunked.
  virtual std::optional<std::uint64_t> size() const = 0;
  // Fills the front of `buffer`; 0 means the end. An error aborts the request with that text.
  virtual Result<std::size_t> read(std::span<char> buffer) = 0;
};

// Everything one exchange needs. A plain value: copying it gives an independent request that can
// be sent again, unless the body is streamed (see `is_replayable`).
struct HttpRequest {
  std::string method = "GET";
  Url url;  // the checked URL; requests are never built from raw text
  std::vector<HttpHeader> headers;
  std::string body;
  std::shared_ptr<BodySource> streamed_body;  // when set, sent instead of `body`

  std::chrono::milliseconds connect_timeout{12000};
  std::chrono::milliseconds total_timeout{0};   // the whole exchange; 0 = no limit
  bool use_proxy = true;                        // false: no proxy, whatever the environment says
  std::vector<std::string> connect_to;          // "host:port:address:port" routes
  std::string ca_file;                          // trust only this CA bundle (tests)
  bool tcp_keepalive = false;                   // probe idle connections (long downloads)
  std::optional<std::uint64_t> max_body_bytes;  // more body than this fails with kTooLarge
  std::size_t receive_buffer_bytes = 0;         // bytes read per call; 0 = the library's 16 KiB

  bool is_replayable() const { return streamed_body == nullptr; }
};

// A request carrying the test knobs of `config` (its CA file and connect-to routes); in the shipped
// program both are empty and this is a plain request.
HttpRequest make_request(std::string method, Url url, const Config& config);

// Status and headers of the final response (interim 1xx responses are skipped).
struct HttpHead {
  long status = 0;
  std::vector<HttpHeader> headers;  // names lower-cased, in the order received

  // The first header of that name (give it lower-cased).
  std::optional<std::string> header(std::string_view name) const;
};

struct HttpResponse : HttpHead {
  std::string body;
};

enum class HttpErrorKind {
  kBuild,     // the request itself is unsound (bad header value, bad method); nothing was sent
  kConnect,   // name resolution or the TCP connection failed
  kTimeout,   // a time-out ran out
  kTls,       // the TLS handshake or the peer's certificate failed
  kTransfer,  // the exchange broke after the connection stood
  kTooLarge,  // the body went past `max_body_bytes`
  kAborted,   // the body sink or the body source stopped the exchange
};

struct HttpError {
  HttpErrorKind kind = HttpErrorKind::kTransfer;
  std::string detail;
  // True when the failure came while the connection was being set up (resolve, connect, TLS
  // handshake, certificate check, or a time-out before the handshake finished): the request
  // cannot have reached the server, so sending it again elsewhere is safe.
  bool connect_phase = false;
};

template <class T>
using HttpResult = Expected<T, HttpError>;

// Receives a streamed response. `on_head` comes once, before any body byte; `on_body` then gets
// the body in pieces as they arrive. An error from either stops the exchange with kAborted and
// that text as the detail.
class BodySink {
 public:
  virtual ~BodySink() = default;
  virtual Result<void> on_head(const HttpHead& head) = 0;
  virtual Result<void> on_body(std::string_view bytes) = 0;
};

// Keeps connections alive between sequential requests (at most 8 idle ones). One session belongs
// to one thread at a time; give each download worker its own.
class HttpSession {
 public:
  HttpSession();
  ~HttpSession();
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

  // False when the HTTP library cannot be loaded or gives no transfer; every request sent through
  // the session then fails with kBuild.
  bool is_ready() const;

 private:
  friend class Exchange;
  struct Handle;
  std::unique_ptr<Handle> handle_;
};

// Loads and initialises libcurl now instead of at the first request, for callers that would rather
// pay for it at a time of their choosing; later calls do nothing. Thread-safe.
void global_init();

// Checks what would otherwise reach the wire unchecked: the method is a token, header names are
// tokens, no header value or route holds CR, LF or NUL.
HttpResult<void> check_request(const HttpRequest& request);

// Sends the request and reads the whole body (bounded by `max_body_bytes`). Redirects are never
// followed: a 3xx is returned like any other status.
HttpResult<HttpResponse> send(const HttpRequest& request, HttpSession* session = nullptr);

// Sends the request and hands the body to `sink` as it arrives, never holding it whole.
HttpResult<HttpHead> send_streaming(const HttpRequest& request, BodySink& sink,
                                    HttpSession* session = nullptr);

// A one-line English description for logs ("timeout: Operation timed out after ...").
std::string describe(const HttpError& error);

}  // namespace qm::network
