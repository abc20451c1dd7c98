/*
 * Reads the page's profile change, tagged by "kind", into a nickname or password variant, and
 * sends it as a POST on the stored device's profile path. read_change_arg picks the reader from
 * the tag, and each reader's shape refuses unknown keys. change_profile checks the signed-in
 * account, the owner UUID and the device credential, then builds the body and maps the reply: 200
 * for a nickname gives nickname_reply, 204 for a password gives null, and anything else gives one
 * refusal code. The account is compared before and after the request, so no answer reaches a page
 * whose owner changed meanwhile.
 */
#include "profile/change_profile.h"

#include "common/json_messages.h"
#include "common/json_record.h"
#include "common/uuid.h"
#include "device/device_request.h"
#include "profile/device_credential.h"
#include "profile/messages.h"

namespace qm::profile {
namespace {

// The tag sits among the variant's members; nothing else may.
constexpr std::string_view kNicknameFields[] = {"kind", "nickname"};
constexpr RecordShape kNicknameShape{"struct variant Change::Nickname", kNicknameFields, false,
                                     UnknownKeys::refuse};
constexpr std::string_view kPasswordFields[] = {"kind", "current", "replacement"};
constexpr RecordShape kPasswordShape{"struct variant Change::Password", kPasswordFields, false,
                                     UnknownKeys::refuse};

// Gives null both for a body that is not an object and for an absent key, so the backend's reply
// shape alone never makes the caller fail.
nlohmann::json member_or_null(const nlohmann::json& body, const char* key) {
  if (!body.is_object()) return nullptr;
  auto found = body.find(key);
  return found == body.end() ? nlohmann::json(nullptr) : *found;
}

// The refusal code of an answer that is no success.
std::string refusal_code(const account::BackendReply& reply) {
  // Only a string code listed in kBackendChangeCodes passes through. For example,
  // {"code":"NAME_TAKEN"} gives NAME_TAKEN, while an unlisted code or a numeric one falls back to
  // the status: 404 or 405 gives kUpdateRequired, and any other status gives kChangeFailed.
  auto code = member_or_null(reply.body, "code");
  if (code.is_string()) {
    for (const char* known : messages::kBackendChangeCodes) {
      if (code.get_ref<const std::string&>() == known) return known;
    }
  }
  return std::string(reply.status == 404 || reply.status == 405 ? messages::kUpdateRequired
                                                                : messages::kChangeFailed);
}

}  // namespace

Result<NicknameChange> read_nickname_change(const nlohmann::json& value) {
  RecordReader r(value, kNicknameShape);
  NicknameChange change{.nickname = r.get<std::string>("nickname")};
  return r.finish(std::move(change));
}

Result<PasswordChange> read_password_change(const nlohmann::json& value) {
  RecordReader r(value, kPasswordShape);
  PasswordChange change{.current = r.get<std::string>("current"),
                        .replacement = r.get<std::string>("replacement")};
  return r.finish(std::move(change));
}

nlohmann::json nickname_reply(const nlohmann::json& body) {
  return nlohmann::json{{"nextRenameAt", member_or_null(body, "nextRenameAt")},
                        {"nickname", member_or_null(body, "nickname")}};
}

Result<Change> read_change_arg(const nlohmann::json& value) {
  if (!value.is_object()) return fail(invalid_type(value, "internally tagged enum Change"));
  auto kind = value.find("kind");
  if (kind == value.end()) return fail(json_messages::missing_field("kind"));
  if (*kind == "nickname") {
    QM_TRY_ASSIGN(change, read_nickname_change(value));
    return Change(std::move(change));
  }
  if (*kind == "password") {
    QM_TRY_ASSIGN(change, read_password_change(value));
    return Change(std::move(change));
  }
  // The two names are tried first, so only an unmatched kind is type-checked: 5 gives an
  // invalid-type error, and "email" gives "unknown variant `email`, expected `nickname` or
  // `password`".
  if (!kind->is_string()) return fail(invalid_type(*kind, "variant identifier"));
  return fail(std::string(messages::kUnknownChangeHead) + kind->get<std::string>() +
              std::string(messages::kUnknownChangeTail));
}

Result<nlohmann::json> change_profile(const ProfileContext& context, std::string_view owner,
                                      const Change& change) {
  // The account captured here is compared again after the request. Every early refusal uses
  // kInvalidDevice, the same code a backend refusal of the device yields.
  const auto account = context.signed_in.current();
  if (!account) return fail(messages::kInvalidDevice);
  // The body carries owner_id's to_string form, not the page's own text.
  auto owner_id = parse_uuid(owner);
  if (!owner_id) return fail(messages::kInvalidDevice);
  QM_TRY_ASSIGN(loaded, load_profile_device(context));
  if (!loaded.device) return fail(messages::kInvalidDevice);
  const StoredDevice& device = *loaded.device;

  // Change has only two alternatives, so anything that is not a nickname is a password.
  const bool nickname = std::holds_alternative<NicknameChange>(change);
  nlohmann::json body = {{"owner", owner_id->to_string()}};
  if (nickname) {
    body["nickname"] = std::get<NicknameChange>(change).nickname;
  } else {
    body["currentPassword"] = std::get<PasswordChange>(change).current;
    body["newPassword"] = std::get<PasswordChange>(change).replacement;
  }
  // load_profile_device only keeps a device whose id parses as a UUID, so the id is joined into
  // the path as it is.
  const std::string path =
      "/api/auth/devices/" + device.device_id + "/profile/" + (nickname ? "nickname" : "password");
  QM_TRY_ASSIGN(reply, device::send_device_request(context.config, loaded.base, "POST", path,
                                                   device.secret, body));
  // Even a change the backend accepted is refused to a page that no longer shows its owner.
  if (context.signed_in.current() != account) return fail(messages::kInvalidDevice);

  // Each success status belongs to one kind: a 204 for a nickname or a 200 for a password falls
  // through to refusal_code.
  if (nickname && reply.status == 200) return nickname_reply(reply.body);
  if (!nickname && reply.status == 204) return nlohmann::json(nullptr);
  return fail(refusal_code(reply));
}

}  // namespace qm::profile
