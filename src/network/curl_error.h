#pragma once

#include <string>

#include "network/http.h"

namespace qm::network {

// Turns a failed libcurl transfer into an HttpError. `code` is the CURLcode; `handshake_done`
// says whether the connection stood (for https: the TLS handshake finished) before the failure,
// which decides whether a time-out still counts as a failure to connect.
HttpError classify_curl_error(int code, std::string detail, bool handshake_done);

}  // namespace qm::network
