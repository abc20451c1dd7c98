#pragma once

#include <string>

#include "common/clock.h"
#include "common/config.h"
#include "common/result.h"
#include "common/url.h"
#include "network/backend.h"
#include "network/http.h"

namespace qm::update {

// The HTTP client of one update run, shared by the manifest fetch and every download worker:
// redirects never followed, 12 s to connect, 90 s per request, TCP keep-alive. Every request goes
// through the backend's fallback address when the backend cannot be reached. Connection reuse
// comes from the session each thread passes (one per worker).
class ReleaseClient {
 public:
  // Reads the backend base and the fallback address from `config`; a bad value fails with
  // "Updater HTTP недоступен".
  static Result<ReleaseClient> build(const Config& config, Sleeper& sleeper);

  network::HttpRequest get(const Url& url) const;
  network::HttpResult<network::HttpHead> send_streaming(const network::HttpRequest& request,
                                                        network::BodySink& sink,
                                                        network::HttpSession* session) const;
  // The back-off pauses of the run go through here so tests need not wait.
  Sleeper& sleeper() const { return *sleeper_; }

 private:
  ReleaseClient(const Config& config, Sleeper& sleeper, Url backend_base,
                network::FallbackAddress fallback)
      : config_(config),
        sleeper_(&sleeper),
        backend_base_(std::move(backend_base)),
        fallback_(std::move(fallback)) {}

  Config config_;
  Sleeper* sleeper_;
  Url backend_base_;
  network::FallbackAddress fallback_;
};

}  // namespace qm::update
