/*
 * Sends device-authorised requests to the backend. send_device_request resolves the path, picks
 * GET or POST and a reply bound, and hands the exchange to the account backend code. revoke_device
 * posts the revocation with the device's own secret. require_trusted_device loads this base's
 * stored device without prompting and admits it only when it is not awaiting revocation and
 * belongs to this base.
 */
#include "device/device_request.h"

#include "account/backend_exchange.h"
#include "common/json_write.h"
#include "device/credential.h"
#include "device/messages.h"
#include "network/backend.h"

namespace qm::device {
namespace {

constexpr std::size_t kReplyBound = 32768;
constexpr std::size_t kProfileReplyBound = 1048576;

// Only the profile document may be large; a path that goes on after "/profile" is a change.
std::size_t reply_bound(std::string_view method, std::string_view path) {
  constexpr std::string_view kDevices = "/api/auth/devices/";
  // Example: GET "/api/auth/devices/<id>/profile" gets the 1 MiB bound, while a POST to that path
  // or a GET of ".../profile/avatar" gets 32 KiB.
  bool profile = method == "GET" && path.size() >= kDevices.size() && path.starts_with(kDevices) &&
                 path.ends_with("/profile");
  return profile ? kProfileReplyBound : kReplyBound;
}

}  // namespace

Result<account::BackendReply> send_device_request(const Config& config, const Url& base,
                                                  std::string_view method, std::string_view path,
                                                  const std::optional<std::string>& bearer,
                                                  const std::optional<nlohmann::json>& body) {
  auto url = network::backend_endpoint(base, path);
  // The path could not be resolved on the base; nothing is sent.
  if (!url) return fail(messages::kInvalidBackendEndpoint);
  account::BackendExchange exchange{.get = method == "GET",
                                    .url = std::move(*url),
                                    .bearer = bearer,
                                    .reply_bound = reply_bound(method, path)};
  // The body is serialised compactly only when one is given; without it the request has no JSON
  // body.
  if (body) exchange.json_body = dump_compact(*body);
  return account::exchange_with_backend(
      config, base, exchange, {messages::kBackendUnavailable, messages::kInvalidBackendResponse});
}

Result<bool> revoke_device(const Config& config, const Url& base, const StoredDevice& device) {
  QM_TRY_ASSIGN(reply, send_device_request(config, base, "POST",
                                           "/api/auth/devices/" + device.device_id + "/revoke",
                                           device.secret, std::nullopt));
  // 401 and 404 count as revoked because the backend no longer accepts the secret or knows the
  // device; a status such as 500 gives false, and the callers keep the record marked.
  return reply.status == 204 || reply.status == 401 || reply.status == 404;
}

Result<StoredDevice> require_trusted_device(platform::CredentialStore& store,
                                            std::string_view base_text) {
  QM_TRY_ASSIGN(stored, load_device_credential(store, device_credential_target(base_text),
                                               platform::Prompt::kDeny));
  if (!stored) return fail(messages::kDeviceNotConfirmed);
  // A device awaiting revocation, or a record for another base, is refused even though it exists.
  if (stored->revoke_pending || !is_device_for_endpoint(*stored, base_text)) {
    return fail(messages::kDeviceNotAuthorized);
  }
  return std::move(*stored);
}

}  // namespace qm::device
