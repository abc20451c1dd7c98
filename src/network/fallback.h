#pragma once

#include <chrono>

#include "common/url.h"
#include "network/backend.h"
#include "network/http.h"

namespace qm::network {

// The client that retries through the fixed address: its own connect time-out, a total for the
// whole request that depends on the sender, no proxy, no redirects.
inline constexpr std::chrono::milliseconds kFallbackConnectTimeout{12000};
inline constexpr std::chrono::milliseconds kAsyncFallbackTotal{30000};
inline constexpr std::chrono::milliseconds kBlockingFallbackTotal{90000};

// The request the fallback client sends in place of `request`: the same method, URL, headers, body
// and body bound, with the backend host pinned to `fallback` (the name is still the one the
// certificate is checked against) and the fallback client's settings.
HttpRequest fallback_request(const HttpRequest& request, const Url& backend_base,
                             const FallbackAddress& fallback, std::chrono::milliseconds total);

// Sends a backend request; when the connection to the backend cannot be set up, sends it once more
// through the fixed fallback address. Only a request that can be sent again (its body is not
// streamed) to exactly the backend host over https is retried, and only when the first attempt
// failed before the request could reach the server. The reply is returned untouched, whatever its
// status; after a retry the caller sees the retry's outcome and never the first error. Blocks; for
// the account and device requests (a 30 s fallback total).
HttpResult<HttpResponse> send_with_fallback(const HttpRequest& request, const Url& backend_base,
                                            const FallbackAddress& fallback,
                                            HttpSession* session = nullptr);

// The same for game files, the game-file update and the server status (a 90 s fallback total).
HttpResult<HttpResponse> send_blocking_with_fallback(const HttpRequest& request,
                                                     const Url& backend_base,
                                                     const FallbackAddress& fallback,
                                                     HttpSession* session = nullptr);

// The streaming form for downloads; `sink` sees at most one response.
HttpResult<HttpHead> send_blocking_with_fallback(const HttpRequest& request, BodySink& sink,
                                                 const Url& backend_base,
                                                 const FallbackAddress& fallback,
                                                 HttpSession* session = nullptr);

}  // namespace qm::network
