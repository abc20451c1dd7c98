#pragma once

#include <string>

#include "common/config.h"
#include "tests/support/http_test_server.h"

namespace qm::test {

// A Config for tests: product values filled in, the backend at `backend_base` (a loopback URL, or
// "https://backend.test/" together with a connect-to route), the fallback address on loopback.
// Tests change the fields they care about; release_public_key stays empty until a test sets it
// from the key pair it generates.
Config make_config(std::string backend_base);

// The backend served by `server`: plain http goes straight to its loopback URL; TLS goes to
// "https://backend.test/" routed to the server, trusting `ca`.
Config make_config(const HttpTestServer& server, const TestCa* ca = nullptr);

}  // namespace qm::test
