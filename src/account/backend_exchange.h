#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "account/backend_reply.h"
#include "common/config.h"
#include "common/result.h"
#include "common/url.h"

namespace qm::account {

// One JSON request to the backend as the account and device commands send it.
struct BackendExchange {
  bool get = false;  // GET, else POST
  Url url;
  std::optional<std::string> bearer;
  std::optional<std::string> json_body;  // compact JSON text
  std::size_t reply_bound = 32768;       // a longer reply body is refused
};

// The two failure texts of a caller: account requests and device requests word them apart.
struct ExchangeTexts {
  std::string_view unavailable;  // nothing usable came back (also a header value that is refused)
  std::string_view too_large;    // the reply body is, or announces itself as, over the bound
};

// Sends the request with the fixed client settings (5 s to connect, 15 s in all, no redirects,
// "Cache-Control: no-store", a bearer token when given, a JSON content type with a body) through
// the backend client with its fallback address, and reads the reply up to its bound. A body
// that is not JSON comes back as null; every HTTP status is a reply, none is a failure.
Result<BackendReply> exchange_with_backend(const Config& config, const Url& backend_base,
                                           const BackendExchange& exchange,
                                           const ExchangeTexts& texts);

// A reply body as JSON, or null when it is empty or not JSON.
nlohmann::json parse_reply_body(const std::string& body);

}  // namespace qm::account
