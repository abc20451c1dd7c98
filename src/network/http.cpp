#include "network/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>

#include "network/curl_error.h"
#include "network/curl_library.h"
#include "network/http_text.h"

namespace qm::network {

struct HttpSession::Handle {
  const CurlLibrary* curl = curl_library();
  CURL* easy = curl ? curl->easy_init() : nullptr;
  ~Handle() {
    if (easy != nullptr) curl->easy_cleanup(easy);
  }
};

HttpSession::HttpSession() : handle_(std::make_unique<Handle>()) {}
HttpSession::~HttpSession() = default;
bool HttpSession::is_ready() const { return handle_->easy != nullptr; }

void global_init() { (void)curl_library(); }

namespace {

// Idle connections a handle keeps for reuse.
constexpr long kMaxIdleConnections = 8;
constexpr long kKeepAliveIdleSeconds = 30;
constexpr long kKeepAliveIntervalSeconds = 15;

bool has_header(const HttpRequest& request, std::string_view name) {
  return std::ranges::any_of(
      request.headers, [&](const HttpHeader& h) { return equals_ignoring_case(h.name, name); });
}

// Collects a whole body for `send`.
class StringSink final : public BodySink {
 public:
  Result<void> on_head(const HttpHead&) override { return {}; }
  Result<void> on_body(std::string_view bytes) override {
    body.append(bytes);
    return {};
  }
  std::string body;
};

}  // namespace

// One exchange on one easy handle: sets the handle up from the request, runs it, and turns the
// callbacks' view of the response into a head for the sink.
class Exchange {
 public:
  Exchange(const HttpRequest& request, BodySink& sink) : request_(request), sink_(sink) {}

  static CURL* handle_of(HttpSession& session) { return session.handle_->easy; }

  HttpResult<HttpHead> run(CURL* easy) {
    if (auto checked = check_request(request_); !checked) return std::unexpected(checked.error());
    curl_ = curl_library();
    if (curl_ == nullptr) {
      return std::unexpected(HttpError{HttpErrorKind::kBuild, "cannot load libcurl", false});
    }
    if (easy == nullptr) {
      return std::unexpected(HttpError{HttpErrorKind::kBuild, "cannot create a transfer", false});
    }
    if (auto configured = configure(easy); !configured) return std::unexpected(configured.error());
    CURLcode code = curl_->easy_perform(easy);
    if (own_error_) return std::unexpected(*own_error_);
    if (code != CURLE_OK) {
      std::string detail = error_buffer_[0] != '\0' ? error_buffer_ : curl_->easy_strerror(code);
      return std::unexpected(classify_curl_error(code, std::move(detail), connection_stood(easy)));
    }
    // A response without a body never reaches the write callback.
    if (!head_delivered_ && !deliver_head()) return std::unexpected(*own_error_);
    return std::move(head_);
  }

 private:
  // libcurl's string lists (the handle's headers and routes), freed with the exchange. They are
  // members of the class, not of this file's anonymous namespace: the class has external linkage
  // (HttpSession names it as a friend), and a field whose type has internal linkage would differ
  // from one translation unit to the next.
  struct SlistFree {
    void operator()(curl_slist* list) const { curl_library()->slist_free_all(list); }
  };
  using Slist = std::unique_ptr<curl_slist, SlistFree>;

  static bool append(Slist& list, const std::string& line) {
    curl_slist* grown = curl_library()->slist_append(list.get(), line.c_str());
    if (grown == nullptr) return false;
    (void)list.release();
    list.reset(grown);
    return true;
  }

  // Whether the request may have reached the server. The handshake time alone is not enough: on a
  // reused connection it stays 0 although the request went out, so bytes sent count as well.
  bool connection_stood(CURL* easy) const {
    curl_off_t micros = 0;
    CURLINFO info =
        request_.url.scheme == "https" ? CURLINFO_APPCONNECT_TIME_T : CURLINFO_CONNECT_TIME_T;
    curl_->easy_getinfo(easy, info, &micros);
    long request_bytes = 0;
    curl_->easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &request_bytes);
    return micros > 0 || request_bytes > 0;
  }

  HttpResult<void> configure(CURL* easy) {
    auto fail_build = [](const std::string& what) {
      return std::unexpected(HttpError{HttpErrorKind::kBuild, "cannot set " + what, false});
    };
    auto set = [&](CURLoption option, auto value) {
      return curl_->easy_setopt(easy, option, value);
    };

    Url target = request_.url;
    target.fragment.reset();  // never sent
    url_text_ = target.serialize();
    error_buffer_[0] = '\0';

    bool ok =
        set(CURLOPT_ERRORBUFFER, error_buffer_) == CURLE_OK &&
        set(CURLOPT_URL, url_text_.c_str()) == CURLE_OK &&
        set(CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        set(CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
        // The URL is already normalised; curl must send its path exactly as it is.
        set(CURLOPT_PATH_AS_IS, 1L) == CURLE_OK &&
        // Without it curl uses signals for resolver time-outs, which is unsafe with threads.
        set(CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)) == CURLE_OK &&
        set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request_.connect_timeout.count())) ==
            CURLE_OK &&
        set(CURLOPT_TIMEOUT_MS, static_cast<long>(request_.total_timeout.count())) == CURLE_OK &&
        set(CURLOPT_MAXCONNECTS, kMaxIdleConnections) == CURLE_OK &&
        set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
        set(CURLOPT_HEADERFUNCTION, &Exchange::on_header_line) == CURLE_OK &&
        set(CURLOPT_HEADERDATA, this) == CURLE_OK &&
        set(CURLOPT_WRITEFUNCTION, &Exchange::on_body_bytes) == CURLE_OK &&
        set(CURLOPT_WRITEDATA, this) == CURLE_OK;
    if (!ok) return fail_build("transfer options");

    if (request_.receive_buffer_bytes != 0 &&
        set(CURLOPT_BUFFERSIZE, static_cast<long>(request_.receive_buffer_bytes)) != CURLE_OK) {
      return fail_build("receive buffer");
    }
    if (!request_.use_proxy && set(CURLOPT_PROXY, "") != CURLE_OK) return fail_build("proxy");
    if (!request_.ca_file.empty() && set(CURLOPT_CAINFO, request_.ca_file.c_str()) != CURLE_OK) {
      return fail_build("CA file");
    }
    if (request_.tcp_keepalive &&
        (set(CURLOPT_TCP_KEEPALIVE, 1L) != CURLE_OK ||
         set(CURLOPT_TCP_KEEPIDLE, kKeepAliveIdleSeconds) != CURLE_OK ||
         set(CURLOPT_TCP_KEEPINTVL, kKeepAliveIntervalSeconds) != CURLE_OK)) {
      return fail_build("keep-alive");
    }
    for (const auto& route : request_.connect_to) {
      if (!append(connect_to_, route)) return fail_build("connect-to");
    }
    if (connect_to_ && set(CURLOPT_CONNECT_TO, connect_to_.get()) != CURLE_OK) {
      return fail_build("connect-to");
    }
    if (auto body = configure_body(easy); !body) return body;
    if (auto headers = configure_headers(easy); !headers) return headers;
    return {};
  }

  HttpResult<void> configure_body(CURL* easy) {
    const std::string& method = request_.method;
    auto set = [&](CURLoption option, auto value) {
      return curl_->easy_setopt(easy, option, value);
    };
    bool ok = true;
    sends_body_ = request_.streamed_body != nullptr || !request_.body.empty() || method == "POST" ||
                  method == "PUT" || method == "PATCH";
    if (request_.streamed_body) {
      auto size = request_.streamed_body->size();
      ok = set(CURLOPT_POST, 1L) == CURLE_OK &&
           set(CURLOPT_READFUNCTION, &Exchange::on_read) == CURLE_OK &&
           set(CURLOPT_READDATA, this) == CURLE_OK &&
           // -1: unknown size, so curl sends the body chunked.
           set(CURLOPT_POSTFIELDSIZE_LARGE,
               size ? static_cast<curl_off_t>(*size) : curl_off_t{-1}) == CURLE_OK;
    } else if (sends_body_) {
      ok = set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.body.size())) ==
               CURLE_OK &&
           set(CURLOPT_POSTFIELDS, request_.body.data()) == CURLE_OK;
    } else if (method == "HEAD") {
      ok = set(CURLOPT_NOBODY, 1L) == CURLE_OK;
    }
    const bool curl_default =
        method == "GET" || method == "HEAD" || (sends_body_ && method == "POST");
    if (ok && !curl_default) ok = set(CURLOPT_CUSTOMREQUEST, method.c_str()) == CURLE_OK;
    if (!ok) return std::unexpected(HttpError{HttpErrorKind::kBuild, "cannot set the body", false});
    return {};
  }

  HttpResult<void> configure_headers(CURL* easy) {
    bool ok = true;
    for (const auto& header : request_.headers) {
      // "Name;" is curl's spelling for a header sent with an empty value.
      ok = ok && append(header_list_, header.value.empty() ? header.name + ";"
                                                           : header.name + ": " + header.value);
    }
    // curl would add these on its own: a one-second wait for "100 Continue" before large bodies,
    // and a form content type the caller never chose.
    if (ok && !has_header(request_, "expect")) ok = append(header_list_, "Expect:");
    if (ok && sends_body_ && !has_header(request_, "content-type")) {
      ok = append(header_list_, "Content-Type:");
    }
    if (ok && header_list_)
      ok = curl_->easy_setopt(easy, CURLOPT_HTTPHEADER, header_list_.get()) == CURLE_OK;
    if (!ok) return std::unexpected(HttpError{HttpErrorKind::kBuild, "cannot set headers", false});
    return {};
  }

  // Called for every header line of every response, interim ones and trailers included.
  static size_t on_header_line(char* data, size_t size, size_t count, void* self_pointer) {
    auto& self = *static_cast<Exchange*>(self_pointer);
    const size_t length = size * count;
    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (self.head_delivered_) return length;  // trailers
    if (line.starts_with("HTTP/")) {
      // A new response begins (after a 1xx): forget what the previous one said.
      self.head_ = HttpHead{};
      auto space = line.find(' ');
      if (space != std::string_view::npos) {
        std::string_view code = line.substr(space + 1, 3);
        std::from_chars(code.data(), code.data() + code.size(), self.head_.status);
      }
      return length;
    }
    if (line.empty()) {
      if (self.head_.status < 200) return length;  // an interim response ended
      return self.deliver_head() ? length : 0;
    }
    if ((line.front() == ' ' || line.front() == '\t') && !self.head_.headers.empty()) {
      // An obsolete folded continuation of the previous header.
      self.head_.headers.back().value += " " + std::string(trim_ows(line));
      return length;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return length;
    self.head_.headers.push_back(HttpHeader{ascii_lower(trim_ows(line.substr(0, colon))),
                                            std::string(trim_ows(line.substr(colon + 1)))});
    return length;
  }

  static size_t on_body_bytes(char* data, size_t size, size_t count, void* self_pointer) {
    auto& self = *static_cast<Exchange*>(self_pointer);
    const size_t length = size * count;
    if (!self.head_delivered_ && !self.deliver_head()) return 0;
    self.body_bytes_ += length;
    if (self.request_.max_body_bytes && self.body_bytes_ > *self.request_.max_body_bytes) {
      self.own_error_ = too_large(*self.request_.max_body_bytes);
      return 0;
    }
    if (auto taken = self.sink_.on_body(std::string_view(data, length)); !taken) {
      self.own_error_ = HttpError{HttpErrorKind::kAborted, taken.error(), false};
      return 0;
    }
    return length;
  }

  static size_t on_read(char* buffer, size_t size, size_t count, void* self_pointer) {
    auto& self = *static_cast<Exchange*>(self_pointer);
    auto read = self.request_.streamed_body->read(std::span<char>(buffer, size * count));
    if (!read) {
      self.own_error_ = HttpError{HttpErrorKind::kAborted, read.error(), false};
      return CURL_READFUNC_ABORT;
    }
    return std::min(*read, size * count);
  }

  static HttpError too_large(std::uint64_t bound) {
    return HttpError{HttpErrorKind::kTooLarge,
                     "body larger than " + std::to_string(bound) + " bytes", false};
  }

  // Hands the final head to the sink; false (with `own_error_` set) stops the exchange. A body
  // announced larger than the bound is refused here, before any of it is read.
  bool deliver_head() {
    head_delivered_ = true;
    if (request_.max_body_bytes) {
      std::uint64_t announced = 0;
      auto length = head_.header("content-length");
      if (length &&
          std::from_chars(length->data(), length->data() + length->size(), announced).ec ==
              std::errc() &&
          announced > *request_.max_body_bytes) {
        own_error_ = too_large(*request_.max_body_bytes);
        return false;
      }
    }
    if (auto taken = sink_.on_head(head_); !taken) {
      own_error_ = HttpError{HttpErrorKind::kAborted, taken.error(), false};
      return false;
    }
    return true;
  }

  const HttpRequest& request_;
  BodySink& sink_;
  const CurlLibrary* curl_ = nullptr;
  std::string url_text_;
  Slist connect_to_;
  Slist header_list_;
  bool sends_body_ = false;
  char error_buffer_[CURL_ERROR_SIZE] = {};

  HttpHead head_;
  bool head_delivered_ = false;
  std::uint64_t body_bytes_ = 0;
  std::optional<HttpError> own_error_;
};

HttpResult<HttpHead> send_streaming(const HttpRequest& request, BodySink& sink,
                                    HttpSession* session) {
  global_init();
  if (session != nullptr) {
    CURL* easy = Exchange::handle_of(*session);
    // A reset keeps the handle's live connections; only the options go.
    if (easy != nullptr) curl_library()->easy_reset(easy);
    return Exchange(request, sink).run(easy);
  }
  HttpSession one_off;
  return Exchange(request, sink).run(Exchange::handle_of(one_off));
}

HttpResult<HttpResponse> send(const HttpRequest& request, HttpSession* session) {
  StringSink sink;
  auto head = send_streaming(request, sink, session);
  if (!head) return std::unexpected(head.error());
  HttpResponse response;
  static_cast<HttpHead&>(response) = std::move(*head);
  response.body = std::move(sink.body);
  return response;
}

}  // namespace qm::network
