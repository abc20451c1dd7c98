#include "network/fallback.h"

#include <string>

namespace qm::network {
namespace {

// Remembers whether the first attempt produced a response at all, so a retry can never feed the
// sink a second one.
class WatchedSink final : public BodySink {
 public:
  explicit WatchedSink(BodySink& inner) : inner_(inner) {}
  Result<void> on_head(const HttpHead& head) override {
    answered = true;
    return inner_.on_head(head);
  }
  Result<void> on_body(std::string_view bytes) override { return inner_.on_body(bytes); }
  bool answered = false;

 private:
  BodySink& inner_;
};

// Whether the first attempt's failure allows the retry: the request is one that may be sent twice
// and the failure came before it could have reached the server.
bool may_retry(const HttpRequest& request, const Url& backend_base, const HttpError& error) {
  return error.connect_phase && request.is_replayable() &&
         is_fallback_eligible(request.url, backend_base);
}

HttpResult<HttpResponse> send_buffered(const HttpRequest& request, const Url& backend_base,
                                       const FallbackAddress& fallback,
                                       std::chrono::milliseconds total, HttpSession* session) {
  HttpResult<HttpResponse> first = send(request, session);
  if (first || !may_retry(request, backend_base, first.error())) return first;
  // The first error is dropped: the retry's outcome, whatever it is, is the answer. The retry
  // gets a client of its own, never the caller's session.
  return send(fallback_request(request, backend_base, fallback, total));
}

}  // namespace

HttpRequest fallback_request(const HttpRequest& request, const Url& backend_base,
                             const FallbackAddress& fallback, std::chrono::milliseconds total) {
  HttpRequest retry = request;
  // Connect-to rather than a resolver entry, so the backend name (and with it the certificate
  // check and SNI) stays while the connection goes to the fixed address and port.
  retry.connect_to = {backend_base.host + ":443:" + fallback.ip + ":" +
                      std::to_string(fallback.port)};
  retry.connect_timeout = kFallbackConnectTimeout;
  retry.total_timeout = total;
  retry.use_proxy = false;
  retry.tcp_keepalive = false;
  return retry;
}

HttpResult<HttpResponse> send_with_fallback(const HttpRequest& request, const Url& backend_base,
                                            const FallbackAddress& fallback, HttpSession* session) {
  return send_buffered(request, backend_base, fallback, kAsyncFallbackTotal, session);
}

HttpResult<HttpResponse> send_blocking_with_fallback(const HttpRequest& request,
                                                     const Url& backend_base,
                                                     const FallbackAddress& fallback,
                                                     HttpSession* session) {
  return send_buffered(request, backend_base, fallback, kBlockingFallbackTotal, session);
}

HttpResult<HttpHead> send_blocking_with_fallback(const HttpRequest& request, BodySink& sink,
                                                 const Url& backend_base,
                                                 const FallbackAddress& fallback,
                                                 HttpSession* session) {
  WatchedSink watched(sink);
  HttpResult<HttpHead> first = send_streaming(request, watched, session);
  if (first || watched.answered || !may_retry(request, backend_base, first.error())) return first;
  return send_streaming(fallback_request(request, backend_base, fallback, kBlockingFallbackTotal),
                        sink);
}

}  // namespace qm::network
