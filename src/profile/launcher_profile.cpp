/*
 * Fetches the signed-in player's profile document with the stored device credential and pairs it
 * with the skin picture as a PNG data URI. The device is loaded, the GET is sent and the skin is
 * resolved through the avatar cache. Then the device and the account are loaded and compared
 * again, so a document fetched for a previous player or device is refused. Each skin step falls
 * back to null instead of failing.
 */
#include "profile/launcher_profile.h"

#include "common/encoding.h"
#include "device/device_request.h"
#include "profile/avatar_cache.h"
#include "profile/device_credential.h"
#include "profile/messages.h"

namespace qm::profile {
namespace {

// A missing or non-string skinUrl, a link off the configured texture host, or no valid picture all
// give null, so a skin problem never fails the profile load.
nlohmann::json skin_data(const ProfileContext& context, const nlohmann::json& profile) {
  if (!profile.is_object()) return nullptr;
  auto skin_url = profile.find("skinUrl");
  if (skin_url == profile.end() || !skin_url->is_string()) return nullptr;
  auto link = parse_skin_texture_id(skin_url->get_ref<const std::string&>(),
                                    context.config.skin_texture_host);
  if (!link) return nullptr;
  auto picture = skin_picture(context, *link);
  if (!picture) return nullptr;
  return "data:image/png;base64," + base64_encode(as_bytes(*picture));
}

// Id, endpoint and secret must all match: a device re-registered with the same id but a new secret
// counts as changed.
bool same_device(const StoredDevice& a, const StoredDevice& b) {
  return a.device_id == b.device_id && a.endpoint == b.endpoint && a.secret == b.secret;
}

}  // namespace

Result<nlohmann::ordered_json> load_launcher_profile(const ProfileContext& context) {
  const auto account = context.signed_in.current();
  if (!account) return fail(messages::kSignInFirst);
  QM_TRY_ASSIGN(loaded, load_profile_device(context));
  if (!loaded.device) return fail(messages::kProfileUnauthorized);
  const StoredDevice& device = *loaded.device;

  QM_TRY_ASSIGN(reply,
                device::send_device_request(context.config, loaded.base, "GET",
                                            "/api/auth/devices/" + device.device_id + "/profile",
                                            device.secret, std::nullopt));
  // 401 and 403 share the unauthorized code with a missing device; any other non-200 status gets
  // the refresh-failed text.
  if (reply.status == 401 || reply.status == 403) return fail(messages::kProfileUnauthorized);
  if (reply.status != 200) return fail(messages::kProfileRefreshFailed);
  nlohmann::json skin = skin_data(context, reply.body);

  // A sign-out, another sign-in or a new device while this ran: the document is not the
  // current player's any more.
  QM_TRY_ASSIGN(again, load_profile_device(context));
  if (!again.device || !same_device(*again.device, device) ||
      context.signed_in.current() != account) {
    return fail(messages::kProfileUnauthorized);
  }

  nlohmann::ordered_json answer = nlohmann::ordered_json::object();
  // The body passes through as the backend sent it; only the outer object's key order is fixed,
  // with profile before skinData.
  answer["profile"] = nlohmann::ordered_json(reply.body);
  answer["skinData"] = nlohmann::ordered_json(skin);
  return answer;
}

}  // namespace qm::profile
