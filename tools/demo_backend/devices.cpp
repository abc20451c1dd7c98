/*
 * Runs the device sign-in of the demo backend. A password sign-in creates a pending device with a
 * random credential, polling token and game bearer. That device becomes trusted after a delay,
 * either on a detached timer thread or when someone runs the hand-approval POST. Once trusted, its
 * credential opens the per-device actions and its bearer buys the game's login ticket. Every
 * device lives in one map under one mutex, and the map is rewritten to devices.json in the home
 * folder after each change, so a restart finds the same devices.
 */
#include <nlohmann/json.hpp>
#include <thread>

#include "common/uuid.h"
#include "game_session/session.h"
#include "tests/support/fake_backend.h"
#include "tests/support/game_backend.h"
#include "tools/demo_backend/demo.h"

namespace qm::demo {
namespace {

namespace fake = test::fake_backend;

// One signed-in launcher; trusted turns true once, on approval, and is never turned back.
struct Device {
  std::string id;
  // The bearer that trusted() demands for every per-device action.
  std::string credential;
  // The bearer accepted only by poll, so a pending device can ask for its state.
  std::string polling_token;
  std::string username;
  std::string bearer;  // the game-session capability's bearer: "<uuid>.<43 URL-safe>"
  bool trusted = false;
};

// Both rename and the nextRenameAt fields count from renamed_at plus this span.
constexpr std::chrono::days kRenameCooldown{30};

// The keys here must match the ones device_from reads back.
nlohmann::json device_json(const Device& device) {
  return {{"id", device.id},
          {"credential", device.credential},
          {"pollingToken", device.polling_token},
          {"username", device.username},
          {"bearer", device.bearer},
          {"trusted", device.trusted}};
}

// Entries that are not objects, or whose id or credential comes out empty, are dropped instead of
// loaded.
std::optional<Device> device_from(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  Device device{text_at(value, "id"),           text_at(value, "credential"),
                text_at(value, "pollingToken"), text_at(value, "username"),
                text_at(value, "bearer"),       value.value("trusted", false)};
  if (device.id.empty() || device.credential.empty()) return std::nullopt;
  return device;
}

// The time `at`, as "2026-12-13T14:00:00Z".
std::string utc_text(Clock::time_point at) {
  // Turns the absolute time into an offset from now for utc_after; a time two hours ago becomes
  // -7200 seconds.
  return utc_after(std::chrono::duration_cast<std::chrono::seconds>(at - Clock::now()));
}

class DeviceDesk {
 public:
  // The devices of earlier runs come back from the home folder: a launcher that signed in then
  // is still signed in.
  explicit DeviceDesk(Backend& backend)
      : backend_(backend), file_(backend.options.home / "devices.json") {
    // A missing or malformed file leaves the desk empty.
    const nlohmann::json kept = load_state(file_);
    if (!kept.is_array()) return;
    for (const nlohmann::json& entry : kept) {
      // A later entry with the same id replaces an earlier one.
      if (std::optional<Device> device = device_from(entry)) devices_[device->id] = *device;
    }
  }

  test::Reply begin(const test::RecordedRequest& request) {
    const nlohmann::json body = body_of(request);
    std::optional<Account> account =
        backend_.accounts.check(text_at(body, "username"), text_at(body, "password"));
    // A refused sign-in creates and saves no device.
    if (!account) {
      say("sign-in of \"" + text_at(body, "username") + "\" refused: wrong login or password");
      return code_reply(401, "INVALID_LOGIN");
    }
    // A new device starts untrusted; its bearer is a UUID, a dot and a 43-character token.
    Device device{random_uuid().to_string(), random_token_43(), random_token_43(),
                  account->username, random_uuid().to_string() + "." + random_token_43()};
    {
      std::lock_guard lock(mutex_);
      devices_[device.id] = device;
      // The device is saved before the lock drops, so the approval thread and the polls can find
      // it.
      save();
    }
    // Runs outside the lock: the approval path takes mutex_ on its own.
    announce(device);
    nlohmann::ordered_json reply = {
        {"deviceId", device.id},
        {"deviceCredential", device.credential},
        {"pollingToken", device.polling_token},
        {"telegramDeepLink", "https://" + backend_.options.telegram_host +
                                 "/quelmarin_bot?start=d_" + random_token_43()},
        {"expiresAt", utc_after(std::chrono::minutes(15))}};
    return test::json_reply(201, reply.dump());
  }

  // Everything under /api/auth/devices/{id}.
  test::Reply device_route(const test::RecordedRequest& request) {
    // For the path prefix, a slash, "{id}/profile/nickname", rest splits into that id and the
    // action "profile/nickname"; with no further slash the action is empty.
    const std::string rest = request.path().substr(fake::kDevicesPath.size() + 1);
    const std::size_t slash = rest.find('/');
    const std::string id = rest.substr(0, slash);
    const std::string action = slash == std::string::npos ? "" : rest.substr(slash + 1);
    // Polling comes before the trust check, because a pending device polls with its polling token.
    if (request.method == "GET" && action.empty()) return poll(request, id);
    // The approval route needs no bearer and exists only with approve_by_hand. Without that option
    // an approve request falls through to the trust check below.
    if (request.method == "POST" && action == "approve" && backend_.options.approve_by_hand) {
      return approve(id) ? test::text_reply(200, "approved\n")
                         : test::text_reply(404, "no such device\n");
    }
    // Every action from here on needs a trusted device presenting its credential. The handlers get
    // a copy, so they run without the lock.
    std::optional<Device> device = trusted(request, id);
    if (!device) return code_reply(401, "INVALID_DEVICE");
    if (request.method == "POST" && action == "authenticate") return authenticate(*device);
    if (request.method == "POST" && action == "revoke") return revoke(*device);
    if (request.method == "GET" && action == "profile") return profile(*device);
    if (request.method == "POST" && action == "profile/nickname") {
      return rename(*device, body_of(request));
    }
    if (request.method == "POST" && action == "profile/password") {
      return change_password(*device, body_of(request));
    }
    // Every telemetry batch is taken, so the launcher's outbox drains as it would.
    if (request.method == "POST" && action == "telemetry") return fake::telemetry_accepted();
    if (request.method == "POST" && action == "game-session-capability") {
      return capability(*device);
    }
    return code_reply(404, "NOT_FOUND");
  }

  // A login ticket for the game, for a bearer this backend issued.
  test::Reply ticket(const test::RecordedRequest& request) {
    const std::string bearer = bearer_of(request);
    std::string username;
    {
      std::lock_guard lock(mutex_);
      // All devices are scanned; if several trusted devices share the bearer, the last one in map
      // order wins.
      for (const auto& [id, device] : devices_) {
        if (device.trusted && device.bearer == bearer) username = device.username;
      }
    }
    std::optional<Account> account = backend_.accounts.find(username);
    // When no device matched, username stays empty and the request is refused, whatever find
    // returned.
    if (username.empty() || !account) return code_reply(401, "INVALID_DEVICE");
    const std::string session_id = random_uuid().to_string();
    nlohmann::ordered_json ticket = {{"gameSessionId", session_id}, {"secret", random_token_43()}};
    // The session is registered under the new id before the ticket goes out.
    backend_.sessions.begin(session_id, *account);
    say("the game of " + account->nickname + " asked for its login ticket; one was issued");
    return test::json_reply(200, ticket.dump());
  }

 private:
  // The approval happens in the messenger; here it arrives by itself, or by a command the
  // person at the terminal runs.
  void announce(const Device& device) {
    if (backend_.options.approve_by_hand) {
      say("sign-in of " + device.username + " waits for approval; approve it with:");
      say("  curl -fsS --noproxy '*' --cacert " + (backend_.options.home / "demo-ca.pem").string() +
          " -X POST " + backend_.base + "api/auth/devices/" + device.id + "/approve");
      return;
    }
    say("sign-in of " + device.username + " begun; the device is approved in a few seconds");
    // The thread holds this; the desk is created once in serve_devices and never deleted, so the
    // pointer stays valid after the sleep.
    std::thread([this, id = device.id] {
      std::this_thread::sleep_for(backend_.options.approval_delay);
      approve(id);
    }).detach();
  }

  bool approve(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto found = devices_.find(id);
    // Returns false for an unknown or already trusted device, so a second hand approval answers
    // 404 "no such device".
    if (found == devices_.end() || found->second.trusted) return false;
    found->second.trusted = true;
    save();
    say("the device of " + found->second.username + " was approved (as if in Telegram)");
    return true;
  }

  test::Reply poll(const test::RecordedRequest& request, const std::string& id) {
    std::lock_guard lock(mutex_);
    auto found = devices_.find(id);
    // An unknown id and a wrong polling token both get the same 404.
    if (found == devices_.end() || bearer_of(request) != found->second.polling_token) {
      return code_reply(404, "INVALID_DEVICE");
    }
    return fake::approval_state(found->second.trusted ? "TRUSTED" : "PENDING");
  }

  std::optional<Device> trusted(const test::RecordedRequest& request, const std::string& id) {
    std::lock_guard lock(mutex_);
    auto found = devices_.find(id);
    if (found == devices_.end() || !found->second.trusted ||
        bearer_of(request) != found->second.credential) {
      return std::nullopt;
    }
    return found->second;
  }

  test::Reply authenticate(const Device& device) {
    std::optional<Account> account = backend_.accounts.find(device.username);
    if (!account) return code_reply(401, "INVALID_DEVICE");
    return fake::authenticated(account->username, account->user_id);
  }

  // Once erased, the device's credential and bearer match nothing, and ticket refuses that bearer.
  test::Reply revoke(const Device& device) {
    std::lock_guard lock(mutex_);
    devices_.erase(device.id);
    save();
    say("the device of " + device.username + " was revoked (signed out)");
    return test::text_reply(204, "");
  }

  // What the account has done so far: registered when it was made, its character linked by
  // its first game session, the play time of its sessions (20 ticks a second).
  test::Reply profile(const Device& device) {
    // The sessions are settled before the account is read for its linked flag and played time.
    backend_.sessions.settle();
    std::optional<Account> account = backend_.accounts.find(device.username);
    if (!account) return code_reply(401, "INVALID_DEVICE");
    nlohmann::ordered_json body = {
        {"platformUserId", account->user_id},
        {"username", account->nickname},
        {"registeredAt", utc_text(account->registered_at)},
        {"minecraftUuid",
         account->linked
             ? nlohmann::ordered_json(game_session::offline_player_uuid(join_name(*account)))
             : nlohmann::ordered_json()},
        {"city", "Кварцевая гавань"},
        {"role", "MAYOR"},
        {"cityState", "CURRENT"},
        {"playTicks", 20 * account->played.count()},
        {"skinUrl", backend_.skin_url},
        {"nextRenameAt", account->renamed_at ? nlohmann::ordered_json(rename_time(*account))
                                             : nlohmann::ordered_json()},
        {"onlineState", "OFFLINE"}};
    return test::json_reply(200, body.dump());
  }

  static std::string rename_time(const Account& account) {
    // Negative once the cooldown has passed, so utc_after then gets a time in the past.
    const auto from_now = *account.renamed_at + kRenameCooldown - std::chrono::system_clock::now();
    return utc_after(std::chrono::duration_cast<std::chrono::seconds>(from_now));
  }

  test::Reply rename(const Device& device, const nlohmann::json& body) {
    std::optional<Account> account = backend_.accounts.find(device.username);
    // The body's owner must be this account's user_id; any other value, or no owner, gets 403.
    if (!account || text_at(body, "owner") != account->user_id) {
      return code_reply(403, "INVALID_DEVICE");
    }
    // The cooldown is checked before the nickname, so an early rename with a bad name still gets
    // 429.
    if (account->renamed_at &&
        std::chrono::system_clock::now() < *account->renamed_at + kRenameCooldown) {
      return code_reply(429, "RENAME_COOLDOWN");
    }
    const std::string nickname = text_at(body, "nickname");
    // The size counts bytes, so 16 Cyrillic letters, at two bytes each in UTF-8, exceed the limit.
    if (nickname.empty() || nickname.size() > 16) return code_reply(400, "INVALID_NICKNAME");
    account->nickname = nickname;
    account->renamed_at = std::chrono::system_clock::now();
    // The changed account goes back to the account store.
    backend_.accounts.update(*account);
    say("the nickname of " + account->username + " is now " + nickname);
    nlohmann::ordered_json reply = {{"nickname", nickname},
                                    {"nextRenameAt", rename_time(*account)}};
    return test::json_reply(200, reply.dump());
  }

  test::Reply change_password(const Device& device, const nlohmann::json& body) {
    std::optional<Account> account = backend_.accounts.find(device.username);
    if (!account || text_at(body, "owner") != account->user_id) {
      return code_reply(403, "INVALID_DEVICE");
    }
    // A plain comparison against the stored password.
    if (text_at(body, "currentPassword") != account->password) {
      return code_reply(400, "INCORRECT_PASSWORD");
    }
    const std::string replacement = text_at(body, "newPassword");
    // This runs before the length check, so resubmitting a short current password reports
    // PASSWORD_UNCHANGED, not INVALID_PASSWORD.
    if (replacement == account->password) return code_reply(400, "PASSWORD_UNCHANGED");
    // Anything under 12 bytes, the empty string included, is refused.
    if (replacement.size() < 12) return code_reply(400, "INVALID_PASSWORD");
    account->password = replacement;
    backend_.accounts.update(*account);
    say("the password of " + account->username + " was changed");
    return test::text_reply(204, "");
  }

  test::Reply capability(const Device& device) {
    std::optional<Account> account = backend_.accounts.find(device.username);
    if (!account) return code_reply(401, "INVALID_DEVICE");
    return test::json_reply(
        200, test::game_backend::capability_body(account->username, device.bearer,
                                                 join_name(*account), account->nickname));
  }

  // The caller must hold mutex_; the whole list is rewritten on each call.
  void save() const {  // under mutex_
    nlohmann::json all = nlohmann::json::array();
    for (const auto& [id, device] : devices_) all.push_back(device_json(device));
    save_state(file_, all);
  }

  Backend& backend_;
  std::filesystem::path file_;
  std::mutex mutex_;
  std::map<std::string, Device> devices_;
};

}  // namespace

void serve_devices(Backend& backend) {
  // Only the first call creates the desk, and the desk is never freed. Later calls reuse it,
  // whatever backend they pass.
  static DeviceDesk* desk = new DeviceDesk(backend);
  test::HttpTestServer& server = backend.server;
  server.route("POST", fake::kDevicesPath,
               [](const test::RecordedRequest& request) { return desk->begin(request); });
  // The prefix route takes every method and leaves the choice of action to device_route.
  server.route_prefix("*", fake::kDevicesPath + "/", [](const test::RecordedRequest& request) {
    return desk->device_route(request);
  });
  server.route("POST", test::game_backend::kTicketPath,
               [](const test::RecordedRequest& request) { return desk->ticket(request); });
}

}  // namespace qm::demo
