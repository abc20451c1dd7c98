/*
 * Serves the demo backend's account endpoints: registration with an alpha key, its polling and
 * restart, sign-in, and the password reset. AccountDesk keeps pending registrations and resets in
 * memory behind one mutex, and writes finished accounts through the backend's Accounts. Each
 * registration code is confirmed by a detached thread after options.registration_delay; a restart
 * swaps the code, so the older thread finds a mismatch and stops. serve_accounts builds a single
 * desk and binds the routes to it.
 */
#include <sodium.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <thread>

#include "common/encoding.h"
#include "common/uuid.h"
#include "tools/demo_backend/demo.h"

namespace qm::demo {
namespace {

// The confirmation code the page shows at registration: two groups of five letters and digits
// that cannot be mistaken for one another.
std::string verification_code() {
  // 32 characters, so randombytes_uniform(32) picks each one with equal chance; sizeof minus one
  // leaves out the terminating null.
  static constexpr char kAlphabet[] = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
  std::string code;
  for (int i = 0; i < 10; ++i) {
    // The dash goes in before the sixth character, giving eleven characters in the form
    // XXXXX-XXXXX.
    if (i == 5) code += '-';
    code += kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
  }
  return code;
}

// The code the messenger would send for a password reset: two groups of five hexadecimal digits.
std::string reset_code() {
  // Five random bytes give ten hex digits, split five and five. They are upper-cased so that
  // normalised input from complete_reset compares equal.
  std::array<std::uint8_t, 5> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  std::string hex = hex_encode(bytes);
  for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return hex.substr(0, 5) + "-" + hex.substr(5);
}

// One sign-up in progress, keyed by id in registrations_. polling_token is the bearer that status
// and restart demand. code is the current code, which restart replaces. completed and user_id are
// set only by the confirmation thread.
struct Registration {
  std::string id;
  std::string polling_token;
  std::string username;
  std::string password;
  std::string code;
  bool completed = false;
  std::string user_id;
};

// A reset that is waiting for its code, kept in resets_ under the launcher token handed out by
// start_reset.
struct PasswordReset {
  std::string username;
  std::string code;
};

class AccountDesk {
 public:
  // Each desk draws a fresh 32-byte key, so registrations need the key of the current desk.
  AccountDesk(Backend& backend) : backend_(backend) {
    std::array<std::uint8_t, 32> key{};
    randombytes_buf(key.data(), key.size());
    alpha_key_ = base64url_encode(key);
  }

  const std::string& alpha_key() const { return alpha_key_; }

  test::Reply register_account(const test::RecordedRequest& request) {
    const nlohmann::json body = body_of(request);
    const std::string username = text_at(body, "username");
    const std::string password = text_at(body, "password");
    // The key is checked first, so a wrong key answers 403 even when the name or password is
    // empty.
    if (text_at(body, "alphaKey") != alpha_key_) return code_reply(403, "INVALID_ALPHA_KEY");
    if (username.empty() || password.empty()) return code_reply(400, "INVALID_USERNAME");
    std::lock_guard lock(mutex_);
    // A name counts as unavailable when an account holds it or when any registration, pending or
    // completed, holds it. The check and the insert run under one lock, so two requests for the
    // same name cannot both pass.
    if (backend_.accounts.find(username) || taken(username)) {
      return code_reply(409, "USERNAME_UNAVAILABLE");
    }
    Registration registration{random_uuid().to_string(), random_token_43(), username, password,
                              verification_code()};
    registrations_[registration.id] = registration;
    schedule_confirmation(registration.id, registration.code);
    return test::json_reply(201, registration_body(registration));
  }

  test::Reply status(const test::RecordedRequest& request, const std::string& id) {
    std::lock_guard lock(mutex_);
    auto found = registrations_.find(id);
    if (found == registrations_.end()) return code_reply(404, "REGISTRATION_NOT_FOUND");
    // A wrong token gets the same 404 as an unknown id, so a caller without the token cannot learn
    // that an id exists.
    if (bearer_of(request) != found->second.polling_token) {
      return code_reply(404, "REGISTRATION_NOT_FOUND");
    }
    const Registration& registration = found->second;
    // expiresAt is worked out again on every poll, so it always lies 15 minutes after the request.
    nlohmann::ordered_json body = {{"state", registration.completed ? "COMPLETED" : "PENDING"},
                                   {"expiresAt", utc_after(std::chrono::minutes(15))}};
    if (registration.completed) body["platformUserId"] = registration.user_id;
    return test::json_reply(200, body.dump());
  }

  test::Reply restart(const test::RecordedRequest& request, const std::string& id) {
    std::lock_guard lock(mutex_);
    auto found = registrations_.find(id);
    if (found == registrations_.end() || bearer_of(request) != found->second.polling_token) {
      return code_reply(404, "REGISTRATION_NOT_FOUND");
    }
    // The new code replaces the old one, so the confirmation thread still waiting on the old code
    // finds a mismatch and does nothing.
    if (found->second.completed) return code_reply(409, "REGISTRATION_UNAVAILABLE");
    found->second.code = verification_code();
    schedule_confirmation(id, found->second.code);
    return test::json_reply(200, registration_body(found->second));
  }

  // The reply is the same for a name nobody holds, so the reset cannot tell which names exist.
  test::Reply start_reset(const test::RecordedRequest& request) {
    const std::string username = text_at(body_of(request), "username");
    // A token is drawn even for an unknown name, so both replies have the same shape.
    const std::string token = random_token_43();
    if (backend_.accounts.find(username)) {
      PasswordReset reset{username, reset_code()};
      // The terminal line stands in for the messenger that would deliver the code.
      say("password reset for " + username + ": the code from Telegram would be " + reset.code);
      std::lock_guard lock(mutex_);
      resets_[token] = reset;
    }
    nlohmann::ordered_json body = {{"launcherToken", token},
                                   {"telegramDeepLink", deep_link("pw_" + random_token_43())},
                                   {"expiresAt", utc_after(std::chrono::minutes(15))}};
    return test::json_reply(200, body.dump());
  }

  test::Reply complete_reset(const test::RecordedRequest& request) {
    const nlohmann::json body = body_of(request);
    const std::string password = text_at(body, "password");
    std::lock_guard lock(mutex_);
    // The stored code is upper case with a dash, so input such as abcde12345 is normalised to
    // ABCDE-12345 before the compare.
    auto found = resets_.find(text_at(body, "launcherToken"));
    if (found == resets_.end() || found->second.code != normalised(text_at(body, "code")) ||
        password.empty()) {
      return code_reply(400, "INVALID_PASSWORD_RESET");
    }
    std::optional<Account> account = backend_.accounts.find(found->second.username);
    // The reset is erased once token, code and password all pass, so a code works only once. A
    // wrong code leaves the reset in place for another try.
    resets_.erase(found);
    if (!account) return code_reply(400, "INVALID_PASSWORD_RESET");
    account->password = password;
    backend_.accounts.update(*account);
    say("the password of " + account->username + " was reset");
    return test::json_reply(200, R"({"status":"PASSWORD_RESET"})");
  }

 private:
  // A linear scan over every registration, including completed ones.
  bool taken(const std::string& username) const {
    for (const auto& [id, registration] : registrations_) {
      if (registration.username == username) return true;
    }
    return false;
  }

  std::string deep_link(const std::string& start) const {
    return "https://" + backend_.options.telegram_host + "/quelmarin_bot?start=" + start;
  }

  std::string registration_body(const Registration& registration) const {
    // Each body gets a new deep-link token, so a restart also hands out a fresh link.
    nlohmann::ordered_json body = {{"registrationId", registration.id},
                                   {"pollingToken", registration.polling_token},
                                   {"telegramDeepLink", deep_link("r_" + random_token_43())},
                                   {"expiresAt", utc_after(std::chrono::minutes(15))},
                                   {"verificationCode", registration.code}};
    return body.dump();
  }

  static std::string normalised(std::string code) {
    for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Only input of exactly ten characters gets the dash. Input that already has one is eleven
    // long and stays as it is apart from case.
    if (code.size() == 10) code.insert(5, "-");
    return code;
  }

  // The player would now send the code to the messenger's bot; here the confirmation arrives by
  // itself a little later. A restart in between makes the earlier code worthless.
  void schedule_confirmation(const std::string& id, const std::string& code) {
    say("registration: the code " + code + " is shown; it is confirmed in a few seconds");
    // The thread copies id and code and uses this. The pointer stays valid because serve_accounts
    // never deletes the desk.
    std::thread([this, id, code] {
      std::this_thread::sleep_for(backend_.options.registration_delay);
      std::lock_guard lock(mutex_);
      auto found = registrations_.find(id);
      // Stops when the registration is gone, its code was replaced by a restart, or it is already
      // confirmed.
      if (found == registrations_.end() || found->second.code != code || found->second.completed) {
        return;
      }
      Registration& registration = found->second;
      registration.user_id = random_uuid().to_string();
      // The nickname starts as the username. If the name was taken in the meantime, add fails and
      // the registration stays pending.
      if (!backend_.accounts.add({registration.user_id, registration.username,
                                  registration.password, registration.username, std::nullopt})) {
        return;
      }
      registration.completed = true;
      say("registration of " + registration.username +
          " confirmed (as if in Telegram); sign in with it now");
    }).detach();
  }

  Backend& backend_;
  std::string alpha_key_;
  std::mutex mutex_;
  std::map<std::string, Registration> registrations_;
  std::map<std::string, PasswordReset> resets_;
};

const std::string kRegistrations = "/api/registrations";

}  // namespace

std::string serve_accounts(Backend& backend) {
  // Lives as long as the server, which is the life of the process.
  static AccountDesk* desk = new AccountDesk(backend);
  test::HttpTestServer& server = backend.server;
  server.route("POST", kRegistrations, [](const test::RecordedRequest& request) {
    return desk->register_account(request);
  });
  server.route_prefix("*", kRegistrations + "/", [](const test::RecordedRequest& request) {
    // Cuts off the prefix and its slash: abc/restart leads to restart for id abc, and plain abc
    // leads to status.
    std::string rest = request.path().substr(kRegistrations.size() + 1);
    constexpr std::string_view kRestart = "/restart";
    if (request.method == "POST" && rest.ends_with(kRestart)) {
      return desk->restart(request, rest.substr(0, rest.size() - kRestart.size()));
    }
    // GET answers only for a single path segment; any other method or shape gets 404.
    if (request.method == "GET" && rest.find('/') == std::string::npos) {
      return desk->status(request, rest);
    }
    return code_reply(404, "NOT_FOUND");
  });
  // Captures backend by reference, so the Backend must outlive the server's routes.
  server.route("POST", "/api/auth/login", [&backend](const test::RecordedRequest& request) {
    const nlohmann::json body = body_of(request);
    std::optional<Account> account =
        backend.accounts.check(text_at(body, "username"), text_at(body, "password"));
    if (!account) return code_reply(401, "INVALID_LOGIN");
    nlohmann::ordered_json reply = {{"status", "AUTHENTICATED"},
                                    {"platformUserId", account->user_id},
                                    {"username", account->username}};
    return test::json_reply(200, reply.dump());
  });
  server.route("POST", "/api/auth/password-reset",
               [](const test::RecordedRequest& request) { return desk->start_reset(request); });
  server.route("POST", "/api/auth/password-reset/complete",
               [](const test::RecordedRequest& request) { return desk->complete_reset(request); });
  // Returned so that the caller can pass the key on for registration.
  return desk->alpha_key();
}

}  // namespace qm::demo
