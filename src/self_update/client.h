#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "common/config.h"
#include "common/result.h"
#include "network/http.h"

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

// The update's HTTPS client; each check and each download builds its own.
class UpdateClient {
 public:
  // A client, or nothing when the HTTP library cannot be loaded or gives no transfer.
  static std::optional<UpdateClient> build(const Config& config);

  // A GET of `url` over https only (any other address fails before a connection is made),
  // redirects never followed (a 3xx body goes to the sink like any other), 15 s to connect and
  // 300 s in all, no header of its own, the proxy settings left as they are.
  Transfer get(std::string_view url, UpdateBodySink& sink) const;

 private:
  UpdateClient(const Config& config, std::unique_ptr<network::HttpSession> session)
      : config_(config), session_(std::move(session)) {}

  Config config_;
  std::unique_ptr<network::HttpSession> session_;
};

// How the check and the download build their client; tests give one that cannot be built.
using BuildUpdateClient = std::optional<UpdateClient> (*)(const Config& config);

// The client of one check or one download; "Не удалось подключиться к обновлениям" when it
// cannot be built.
Result<UpdateClient> update_http_client(const Config& config,
                                        BuildUpdateClient build = &UpdateClient::build);

}  // namespace qm::self_update
