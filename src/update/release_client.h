#pragma once

#include <string>

#include "common/clock.h"
#include "common/config.h"
#include "common/url.h"
#include "network/http.h"

namespace qm::update {

// The HTTP client of one update run, shared by the manifest fetch and every download worker:
// redirects never followed, 12 s to connect, 90 s per request, TCP keep-alive. Connection reuse
// comes from the session each thread passes (one per worker).
class ReleaseClient {
 public:
  ReleaseClient(const Config& config, Sleeper& sleeper) : config_(config), sleeper_(sleeper) {}

  network::HttpRequest get(const Url& url) const;
  network::HttpResult<network::HttpResponse> send(const network::HttpRequest& request,
                                                  network::HttpSession* session) const;
  network::HttpResult<network::HttpHead> send_streaming(const network::HttpRequest& request,
                                                        network::BodySink& sink,
                                                        network::HttpSession* session) const;
  // The back-off pauses of the run go through here so tests need not wait.
  Sleeper& sleeper() const { return sleeper_; }

 private:
  Config config_;
  Sleeper& sleeper_;
};

}  // namespace qm::update
