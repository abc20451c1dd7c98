#pragma once

#include <string_view>

#include "common/config.h"
#include "common/result.h"

namespace qm::self_update {

// Receives the body of an update transfer as it arrives; an error stops the transfer.
class UpdateBodySink {
 public:
  virtual ~UpdateBodySink() = default;
  virtual Result<void> on_body(std::string_view bytes) = 0;
};

enum class Transfer {
  kDone,     // the whole body arrived
  kRefused,  // no reply came (address, connection, TLS), or its status was 400 to 599
  kBroken,   // the reply broke off after its head, or the sink stopped it
};

// The update's HTTPS client: a GET of `url` over https only (any other address fails before a
// connection is made), redirects never followed (a 3xx body goes to the sink like any other),
// 15 s to connect and 300 s in all, no header of its own, the proxy settings left as they are.
Transfer get_update(const Config& config, std::string_view url, UpdateBodySink& sink);

}  // namespace qm::self_update
