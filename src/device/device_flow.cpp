/*
 * Runs the device sign-in flow against one backend base. begin registers this computer and keeps
 * the device pending, poll waits until it is trusted and then stores it and signs in, restore
 * signs in with a stored device, and logout and cancel revoke one. Constructing a run for begin,
 * logout or cancel bumps DeviceRuntime's generation, and each run remembers the value it saw.
 * commit_if_current applies a result only while that value is unchanged, so a later begin, logout
 * or cancel voids an earlier run's commit. execute serialises runs through operation_lock_.
 */
#include "device/device_flow.h"

#include "common/uuid.h"
#include "device/account_reply.h"
#include "device/credential.h"
#include "device/device_label.h"
#include "device/device_request.h"
#include "device/messages.h"

namespace qm::device {
namespace {

// The device flow is started by the player, so it may ask to unlock the keyring.
constexpr platform::Prompt kPrompt = platform::Prompt::kAllow;

account::BackendReply built_reply(std::uint16_t status, nlohmann::json body) {
  return account::BackendReply{status, std::move(body)};
}

// Gives JSON null for a missing member or a non-object body, so the page body always has both
// keys.
nlohmann::json member_or_null(const nlohmann::json& body, const char* key) {
  if (!body.is_object()) return nullptr;
  auto found = body.find(key);
  return found == body.end() ? nlohmann::json(nullptr) : *found;
}

// The id is appended as is; begin admits only ids that parse as UUIDs.
std::string device_path(const StoredDevice& device) {
  return "/api/auth/devices/" + device.device_id;
}

}  // namespace

DeviceOperationRun::DeviceOperationRun(const DeviceContext& context, DeviceOperation operation)
    : context_(context), operation_(operation) {
  DeviceRuntime& devices = context_.devices;
  std::lock_guard lock(devices.generation_mutex_);
  // poll and restore do not bump the count, so they cancel nothing. Example: begin sees 6; cancel
  // makes it 7; begin's commit finds 7 != 6 and fails with "Login cancelled".
  if (operation == DeviceOperation::kBegin || operation == DeviceOperation::kLogout ||
      operation == DeviceOperation::kCancel) {
    ++devices.generation_;
  }
  arrival_ = devices.generation_;
}

Result<account::BackendReply> DeviceOperationRun::execute(
    const Url& base, const std::optional<std::string>& username,
    const std::optional<std::string>& password) {
  // The arrival was counted in the constructor, before this wait, so a run queued behind another
  // already voids that run's commit.
  std::lock_guard turn(context_.devices.operation_lock_);
  base_ = base;
  base_text_ = base.serialize();
  // The credential target is derived from the serialised base, so each base has its own stored
  // item.
  target_ = device_credential_target(base_text_);
  switch (operation_) {
    case DeviceOperation::kBegin:
      return begin(username, password);
    case DeviceOperation::kPoll:
      return poll();
    case DeviceOperation::kRestore:
      return restore();
    case DeviceOperation::kLogout:
      return logout(false);
    case DeviceOperation::kCancel:
      return logout(true);
  }
  // Reached only for a value outside the enumeration.
  return fail(messages::kNoPendingDevice);
}

Result<void> DeviceOperationRun::commit_if_current(const std::function<Result<void>()>& commit) {
  DeviceRuntime& devices = context_.devices;
  std::lock_guard lock(devices.generation_mutex_);
  // The mutex is held through `commit`, so no new arrival can bump the generation between the
  // check and the commit.
  if (devices.generation_ != arrival_) return fail(messages::kLoginCancelled);
  return commit();
}

Result<account::BackendReply> DeviceOperationRun::send(std::string_view method,
                                                       const std::string& path,
                                                       const std::optional<std::string>& bearer,
                                                       const std::optional<nlohmann::json>& body) {
  return send_device_request(context_.config, base_, method, path, bearer, body);
}

Result<std::optional<StoredDevice>> DeviceOperationRun::load_usable_or_discard() {
  auto stored = load_device_credential(context_.store, target_, kPrompt);
  // An unavailable store is never a reason to delete anything: the item may be fine.
  if (!stored && stored.error() != messages::kInvalidSecureCredential) return fail(stored.error());
  // Nothing stored, or a record for this base, is returned as is.
  if (stored && (!*stored || is_device_for_endpoint(**stored, base_text_))) return stored;
  // Unreadable, or for another base: it can neither prove this device nor be revoked, and
  // keeping it would refuse every later sign-in and sign-out.
  QM_TRY(delete_device_credential(context_.store, target_, kPrompt));
  return std::optional<StoredDevice>();
}

Result<void> DeviceOperationRun::mark_revoke_pending(StoredDevice& device) {
  // Written before the revocation is sent, so one that does not get through is retried by the
  // next "restore" or "begin" instead of leaving a trusted device behind at the backend.
  device.revoke_pending = true;
  return store_device_credential(context_.store, target_, device);
}

Result<void> DeviceOperationRun::retire_stored_device() {
  QM_TRY_ASSIGN(stored, load_usable_or_discard());
  if (!stored) return {};
  QM_TRY(mark_revoke_pending(*stored));
  QM_TRY_ASSIGN(revoked, revoke_device(context_.config, base_, *stored));
  // The revocation was not confirmed: the record stays marked and "begin" is refused.
  if (!revoked) return fail(messages::kPreviousRevocationPending);
  return delete_device_credential(context_.store, target_, kPrompt);
}

Result<account::BackendReply> DeviceOperationRun::begin(
    const std::optional<std::string>& username, const std::optional<std::string>& password) {
  // The old sign-in and any pending device are dropped before anything can fail.
  context_.signed_in.clear();
  context_.devices.set_pending(std::nullopt);
  QM_TRY(retire_stored_device());
  // Checked only now: a refused "begin" has still signed the old device out.
  if (!username) return fail(messages::kMissingUsername);
  if (!password) return fail(messages::kMissingPassword);

  nlohmann::json body = {
      {"username", *username}, {"password", *password}, {"label", device_label()}};
  QM_TRY_ASSIGN(reply, send("POST", "/api/auth/devices", std::nullopt, body));
  // A refusal such as wrong credentials goes back to the page unchanged.
  if (reply.status != 201) return reply;

  const std::string* device_id = string_member(reply.body, "deviceId");
  const std::string* credential = string_member(reply.body, "deviceCredential");
  const std::string* polling_token = string_member(reply.body, "pollingToken");
  // All three members are required; the id must parse as a UUID and both secrets must pass
  // is_url_safe_token_43.
  if (!device_id || !credential || !polling_token || !parse_uuid(*device_id) ||
      !is_url_safe_token_43(*credential) || !is_url_safe_token_43(*polling_token)) {
    return fail(messages::kInvalidDeviceResponse);
  }
  PendingDevice pending{
      .new_device = {.device_id = *device_id, .secret = *credential, .endpoint = base_text_},
      .polling_token = *polling_token};
  // When a cancel or another begin arrived while the POST was in flight, the pending device is not
  // recorded and begin fails.
  QM_TRY(commit_if_current([&]() -> Result<void> {
    context_.devices.set_pending(std::move(pending));
    return {};
  }));
  // A new body: the credential, the device id and the polling token never reach the page.
  nlohmann::json page_body = {{"telegramDeepLink", member_or_null(reply.body, "telegramDeepLink")},
                              {"expiresAt", member_or_null(reply.body, "expiresAt")}};
  return built_reply(201, std::move(page_body));
}

Result<account::BackendReply> DeviceOperationRun::poll() {
  auto pending = context_.devices.pending();
  if (!pending) return fail(messages::kNoPendingDevice);
  const StoredDevice& device = pending->new_device;
  QM_TRY_ASSIGN(state, send("GET", device_path(device), pending->polling_token, std::nullopt));
  const std::string* value = string_member(state.body, "state");
  // Not trusted yet, or an error: the state reply goes back as is so the page can keep polling.
  if (state.status != 200 || !value || *value != "TRUSTED") return state;

  QM_TRY_ASSIGN(account,
                send("POST", device_path(device) + "/authenticate", device.secret, std::nullopt));
  if (account.status != 200 || !is_account_reply(account.body)) {
    return fail(messages::kDeviceNoLongerTrusted);
  }
  // A "cancel" that arrived meanwhile wins: the device stays pending so the cancel revokes it.
  QM_TRY(commit_if_current([&]() -> Result<void> {
    // A store failure aborts the commit before signing in, and the device stays pending.
    QM_TRY(store_device_credential(context_.store, target_, device));
    context_.signed_in.sign_in(account.body["username"].get<std::string>());
    context_.devices.set_pending(std::nullopt);
    return {};
  }));
  return account;
}

Result<account::BackendReply> DeviceOperationRun::restore() {
  context_.signed_in.clear();
  QM_TRY_ASSIGN(stored, load_device_credential(context_.store, target_, kPrompt));
  // Nothing stored: 200 with a null body, meaning not signed in.
  if (!stored) return built_reply(200, nullptr);
  // Unlike load_usable_or_discard, a record for another base is not deleted here; restore fails
  // instead.
  if (!is_device_for_endpoint(*stored, base_text_)) return fail(messages::kInvalidSecureCredential);

  // A device awaiting revocation never signs in; the revocation is retried and the reply is empty
  // whether or not it goes through.
  if (stored->revoke_pending) {
    auto revoked = revoke_device(context_.config, base_, *stored);
    if (revoked && *revoked) QM_TRY(delete_device_credential(context_.store, target_, kPrompt));
    return built_reply(200, nullptr);
  }

  QM_TRY_ASSIGN(account,
                send("POST", device_path(*stored) + "/authenticate", stored->secret, std::nullopt));
  // The backend no longer accepts or knows the device: the record is deleted and the player counts
  // as signed out.
  if (account.status == 401 || account.status == 404) {
    QM_TRY(delete_device_credential(context_.store, target_, kPrompt));
    return built_reply(200, nullptr);
  }
  // Any other status goes back to the page unchanged.
  if (account.status != 200) return account;
  if (!is_account_reply(account.body)) return fail(messages::kInvalidAccountResponse);
  QM_TRY(commit_if_current([&]() -> Result<void> {
    context_.signed_in.sign_in(account.body["username"].get<std::string>());
    return {};
  }));
  return account;
}

Result<account::BackendReply> DeviceOperationRun::logout(bool cancel) {
  // The pending device is taken out first, so a later poll finds nothing to poll.
  auto pending = context_.devices.take_pending();
  // A cancel with nothing pending succeeds and leaves the signed-in state alone.
  if (cancel && !pending) return built_reply(200, {{"cancelled", true}});
  context_.signed_in.clear();

  std::optional<StoredDevice> device;
  if (pending) {
    device = std::move(pending->new_device);
    // The pending device is already taken, so failing here still drops it.
    if (!is_device_for_endpoint(*device, base_text_))
      return fail(messages::kInvalidSecureCredential);
  } else {
    QM_TRY_ASSIGN(stored, load_usable_or_discard());
    device = std::move(stored);
  }
  if (device) {
    // If the mark cannot be stored, nothing is sent to the backend.
    QM_TRY(mark_revoke_pending(*device));
    // Not confirmed (or offline): the mark stays and the next "restore" or "begin" tries again.
    auto revoked = revoke_device(context_.config, base_, *device);
    // Only a confirmed revocation deletes the record; a failed request is ignored, and the reply
    // says logged out either way.
    if (revoked && *revoked) QM_TRY(delete_device_credential(context_.store, target_, kPrompt));
  }
  return built_reply(200, {{"loggedOut", true}});
}

}  // namespace qm::device
