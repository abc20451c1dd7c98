/*
 * Builds a fake HTTPS backend for one end-to-end run on the test server of a fake release backend.
 * The constructor registers a route handler per endpoint, and most handlers build their answer
 * from flags and shared state that the test changes between steps. Atomic flags switch whole
 * answers, such as pending versus trusted, news down or long texts. The accounts map, the login
 * being signed in, the nickname, the pending registration and the reset login sit under one mutex,
 * because several handlers read and write them together. Device sign-in links the flows: it checks
 * the accounts map and records the login that the authenticate and password-change routes then
 * use. The sky pack and the update installer replies carry shared gates, so their bodies wait
 * until the test opens them.
 */
#include "tests/e2e/host/scripted_backend.h"

#include <chrono>
#include <cstddef>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string_view>

#include "self_update/document.h"
#include "tests/support/fake_backend.h"
#include "tests/support/game_backend.h"
#include "tests/support/game_release.h"

namespace qm::e2e {
namespace {

namespace fake = test::fake_backend;

// Fifteen minutes from now, so the approval never runs out during a run.
std::string expiry(std::chrono::minutes ahead = std::chrono::minutes(15)) {
  // Converts to time_t and breaks it down with gmtime_r, so the text is UTC whatever the host
  // zone. The format always gives 20 characters, which fit in 32 with the terminator. A negative
  // `ahead`, such as minus one minute, gives a moment already past, which the expired registration
  // uses.
  std::time_t at = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + ahead);
  std::tm utc{};
  gmtime_r(&at, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Game assets big enough for the progress to show: one downloads at once, the other waits
// for the test.
const std::string kCityPack(1 << 20, 'c');
// kCityPack is 1 MiB (1 << 20) and is served by the release's own routes. kSkyPack is 2 MiB (2 <<
// 20) and is the one whose route carries the downloads gate.
const std::string kSkyPack(2 << 20, 's');
// The launcher installer the update document names; only its length and hash matter here.
const std::string kLauncherInstaller = "#!/bin/sh\nexit 1\n" + std::string(4096, '#');

const std::string kRegistrationId = "5b0f6c1e-2a4d-4c8e-9f3a-7d1e2c3b4a59";
const std::string kRegistrationPath = "/api/registrations";
const std::string kPasswordResetPath = "/api/auth/password-reset";
const std::string kResetToken = std::string(43, 't');

// Exceptions are off, so a body that is not JSON becomes a discarded value, and text_member then
// reads every member of it as "".
nlohmann::json body_of(const test::RecordedRequest& request) {
  return nlohmann::json::parse(request.body, nullptr, false);
}

// Yields "" for a non-object body or a missing or non-string member. A malformed sign-in therefore
// looks up the login "", which is no account, and gets 401.
std::string text_member(const nlohmann::json& body, const char* key) {
  if (!body.is_object() || !body.contains(key) || !body[key].is_string()) return "";
  return body[key].get<std::string>();
}

// The refusal body is {"code": code}, with the status chosen by the caller.
test::Reply refusal(int status, const std::string& code) {
  return test::json_reply(status, nlohmann::json({{"code", code}}).dump());
}

// `count` copies of `letter`: a text of that many UTF-16 units without a space, as the page's
// length rules count them.
std::string repeated(std::string_view letter, std::size_t count) {
  // Appends `letter` `count` times. For "Ж", two UTF-8 bytes but one UTF-16 unit, 120 copies make
  // 240 bytes and 120 units.
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += letter;
  return text;
}

}  // namespace

// release_ gets &ca_ and config_ copies release_.config(). Both rely on the header declaring ca_,
// release_ and config_ in that order, so each is built before the next one uses it.
ScriptedBackend::ScriptedBackend(const std::string& fake_java, const std::string& telegram_host)
    : release_(&ca_),
      config_(release_.config()),
      deep_link_("https://" + telegram_host + "/quelmarin_bot?start=d_" + std::string(43, 'k')) {
  // The copy is patched so the deep links built from config_.telegram_url point at the test's
  // host.
  config_.telegram_short_host = telegram_host;
  config_.telegram_url = "https://" + telegram_host + "/quelmarin_bot";

  test::HttpTestServer& server = release_.server();
  // The login and password check and the write of signing_in_ happen under one lock, so a
  // concurrent password change or reset sees a consistent account.
  server.route("POST", fake::kDevicesPath, [this](const test::RecordedRequest& request) {
    const nlohmann::json sent = body_of(request);
    const std::string login = text_member(sent, "username");
    {
      std::lock_guard lock(mutex_);
      auto account = accounts_.find(login);
      if (account == accounts_.end() || account->second != text_member(sent, "password")) {
        return refusal(401, "INVALID_LOGIN");
      }
      // "steve" is answered as kAccountName ("steve_01"), which the game routes and profile
      // expect. A login registered in this run, say "alex", is used as it is.
      signing_in_ = login == "steve" ? kAccountName : login;
    }
    nlohmann::json body = {{"deviceId", fake::kDeviceId},
                           {"deviceCredential", fake::kDeviceCredential},
                           {"pollingToken", fake::kPollingToken},
                           {"telegramDeepLink", deep_link_},
                           {"expiresAt", expiry()}};
    return test::json_reply(201, body.dump());
  });
  // approved_ is atomic, so a status poll needs no lock. Each poll answers PENDING until approve()
  // and TRUSTED from then on.
  server.route("GET", fake::kDevicePath, [this](const test::RecordedRequest&) {
    return fake::approval_state(approved_ ? "TRUSTED" : "PENDING");
  });
  // Authenticates as whatever the last successful device sign-in chose, which is kAccountName
  // before any sign-in.
  server.route("POST", fake::kAuthenticatePath, [this](const test::RecordedRequest&) {
    std::lock_guard lock(mutex_);
    return fake::authenticated(signing_in_);
  });
  serve_registration();
  serve_password_reset();
  serve_profile();
  server.route("POST", fake::kRevokePath,
               [](const test::RecordedRequest&) { return test::text_reply(204, ""); });
  test::game_backend::serve(server, kAccountName);
  server.route("GET", fake::kServerStatusPath, [this](const test::RecordedRequest&) {
    // The core's labels are fixed; the unknown state's is the longest.
    if (long_texts_) return fake::server_status("UNKNOWN");
    return fake::server_status("ONLINE", 12, 100);
  });
  server.route("GET", fake::kNewsPath, [this](const test::RecordedRequest&) {
    if (news_down_) return test::text_reply(503, "");
    nlohmann::json feed = nlohmann::json::parse(fake::news_feed());
    if (untitled_post_) {
      feed.push_back({{"id", "0e1d2c3b-4a59-4678-9abc-def012345678"},
                      {"title", ""},
                      {"body", "Пост без заголовка."},
                      {"publishedAt", "2026-12-13T09:00:00Z"},
                      {"hasPhoto", false},
                      {"releaseVersion", nullptr}});
    }
    if (long_texts_) {
      // The newest post, so the home page lists it too, with the longest title, body and version.
      feed.push_back({{"id", "7a6b5c4d-3e2f-4a1b-8c9d-0e1f2a3b4c5d"},
                      {"title", repeated("Ж", 120)},
                      {"body", repeated("ш", 4000)},
                      {"publishedAt", "2026-12-14T09:00:00Z"},
                      {"hasPhoto", false},
                      {"releaseVersion", "99999.99999.99999.99999-" + std::string(32, 'w')}});
    }
    return test::json_reply(200, feed.dump());
  });
  server.route("POST", fake::kTelemetryPath,
               [](const test::RecordedRequest&) { return fake::telemetry_accepted(); });

  std::vector<test::ReleaseFile> files =
      test::game_release::files(test::game_release::launch_manifest(), fake_java);
  files.push_back({"assets/objects/ci/city", kCityPack});
  files.push_back({"assets/objects/sk/sky", kSkyPack});
  release_.publish(files);
  // The first update document names the running version with sequence 1 and no mandate, so the
  // core sees no update until offer_update.
  publish_update(config_.version, 1, false);
  // The sky pack's object path answers byte ranges of it and attaches the shared downloads_ gate,
  // so its reply waits until release_downloads() opens it.
  server.route("GET", release_.object_path(kSkyPack), [this](const test::RecordedRequest& request) {
    test::Reply reply = test::range_reply(request, release_.object(kSkyPack));
    reply.gate = downloads_;
    return reply;
  });
}

// Opens the one gate that every sky pack reply shares through its shared_ptr.
void ScriptedBackend::release_downloads() { downloads_->open(); }

void ScriptedBackend::serve_registration() {
  test::HttpTestServer& server = release_.server();
  // The registration held for the login; a renewal keeps its id and brings a new code.
  auto held = [this](const std::string& verification_code) {
    nlohmann::json body = {
        {"registrationId", kRegistrationId},
        {"pollingToken", "rT-" + std::string(40, 'r')},
        {"telegramDeepLink", config_.telegram_url + "?start=r_" + std::string(43, 'r')},
        {"expiresAt", expiry()},
        {"verificationCode", verification_code}};
    return body.dump();
  };
  server.route("POST", kRegistrationPath, [this, held](const test::RecordedRequest& request) {
    const nlohmann::json sent = body_of(request);
    // The alpha key is checked before the lock and before the login, so a wrong key gets 403 even
    // for a login already taken.
    if (text_member(sent, "alphaKey") != kAlphaKey) return refusal(403, "INVALID_ALPHA_KEY");
    std::lock_guard lock(mutex_);
    const std::string login = text_member(sent, "username");
    // "steve" exists from the start, so registering it always gets 409. A new login waits in
    // pending_account_ and joins accounts_ only at a confirmed status check.
    if (accounts_.contains(login)) return refusal(409, "USERNAME_UNAVAILABLE");
    pending_account_ = {login, text_member(sent, "password")};
    return test::json_reply(201, held("ABCDE-FGH23"));
  });
  server.route("GET", kRegistrationPath + "/" + kRegistrationId,
               [this](const test::RecordedRequest&) {
                 nlohmann::json body = {{"state", "PENDING"}, {"expiresAt", expiry()}};
                 // Expiry wins over confirmation, so a confirmed registration still reads EXPIRED
                 // until restarted. std::map::insert keeps an existing entry, so repeated
                 // COMPLETED checks leave the account unchanged.
                 if (registration_expired_) {
                   body["state"] = "EXPIRED";
                   body["expiresAt"] = expiry(std::chrono::minutes(-1));
                 } else if (confirmed_) {
                   std::lock_guard lock(mutex_);
                   accounts_.insert(pending_account_);
                   body["state"] = "COMPLETED";
                   body["platformUserId"] = fake::kUserId;
                 }
                 return test::json_reply(200, body.dump());
               });
  server.route("POST", kRegistrationPath + "/" + kRegistrationId + "/restart",
               [this, held](const test::RecordedRequest&) {
                 // Clearing the flag makes the next status check PENDING, or COMPLETED once
                 // confirmed, and the restart hands out a second code.
                 registration_expired_ = false;
                 return test::json_reply(200, held("KMNPQ-RST45"));
               });
}

void ScriptedBackend::serve_password_reset() {
  test::HttpTestServer& server = release_.server();
  server.route("POST", kPasswordResetPath, [this](const test::RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    // The requested username is stored without any check. An unknown login is refused only at
    // completion, where accounts_.contains fails and 400 follows.
    resetting_ = text_member(body_of(request), "username");
    nlohmann::json body = {
        {"launcherToken", kResetToken},
        {"telegramDeepLink", config_.telegram_url + "?start=pw_" + std::string(43, 'p')},
        {"expiresAt", expiry()}};
    return test::json_reply(200, body.dump());
  });
  // The code the bot hands out is kResetCode; the account of the request gets the new password.
  server.route("POST", kPasswordResetPath + "/complete",
               [this](const test::RecordedRequest& request) {
                 const nlohmann::json sent = body_of(request);
                 std::lock_guard lock(mutex_);
                 if (text_member(sent, "launcherToken") != kResetToken ||
                     text_member(sent, "code") != kResetCode || !accounts_.contains(resetting_)) {
                   return refusal(400, "INVALID_PASSWORD_RESET");
                 }
                 // Only the login that asked last is changed. A reset asked for "steve" changes
                 // the password that device sign-in checks.
                 accounts_[resetting_] = text_member(sent, "password");
                 return test::json_reply(200, R"({"status":"PASSWORD_RESET"})");
               });
}

void ScriptedBackend::serve_profile() {
  test::HttpTestServer& server = release_.server();
  server.route("GET", fake::kProfilePath, [this](const test::RecordedRequest&) {
    if (profile_down_) return test::text_reply(503, "");
    // The longest texts are wide letters, as many as the page accepts.
    const bool long_texts = long_texts_;
    const std::string city = long_texts ? repeated("Ш", 128) : "Кварцград";
    std::lock_guard lock(mutex_);
    nlohmann::ordered_json profile = {
        {"platformUserId", fake::kUserId},
        {"username", nickname_},
        {"registeredAt", "2026-03-01T10:00:00Z"},
        {"minecraftUuid", linked_ ? nlohmann::ordered_json(test::game_backend::kJoinUuid)
                                  : nlohmann::ordered_json(nullptr)},
        {"city", city},
        {"role", "ENGINEER"},
        {"cityState", "CURRENT"},
        {"playTicks", 73200},
        {"about", long_texts ? repeated("Ж", 180) : "Строю мосты через реку."},
        {"onlineState", "OFFLINE"},
        {"cities",
         {{{"name", city},
           {"role", "ENGINEER"},
           {"colorRgb", 0xb58b60},
           {"level", 4},
           {"residents", 18},
           {"plots", 42},
           {"blocks", 12500}}}}};
    return test::json_reply(200, profile.dump());
  });
  server.route(
      "POST", fake::kProfilePath + "/nickname", [this](const test::RecordedRequest& request) {
        const std::string nickname = text_member(body_of(request), "nickname");
        std::lock_guard lock(mutex_);
        nickname_ = nickname;
        nlohmann::json body = {{"nickname", nickname},
                               {"nextRenameAt", expiry(std::chrono::minutes(30 * 24 * 60))}};
        return test::json_reply(200, body.dump());
      });
  server.route("POST", fake::kProfilePath + "/password",
               [this](const test::RecordedRequest& request) {
                 const nlohmann::json sent = body_of(request);
                 std::lock_guard lock(mutex_);
                 // Undoes the sign-in mapping: kAccountName goes back to the "steve" key of
                 // accounts_, and any other login is its own key.
                 const std::string login = signing_in_ == kAccountName ? "steve" : signing_in_;
                 if (accounts_[login] != text_member(sent, "currentPassword")) {
                   return refusal(400, "INCORRECT_PASSWORD");
                 }
                 accounts_[login] = text_member(sent, "newPassword");
                 return test::text_reply(204, "");
               });
}

// nickname_ takes the same mutex as the profile route, which reads it while building its answer.
void ScriptedBackend::set_nickname(const std::string& nickname) {
  std::lock_guard lock(mutex_);
  nickname_ = nickname;
}

// Each call signs a new manifest with the release signer and registers the document route again,
// capturing the signed text by value. The installer route for that version carries
// update_download_, so its body waits for release_update_download().
void ScriptedBackend::publish_update(const std::string& version, std::uint64_t sequence,
                                     bool mandatory) {
  const nlohmann::json manifest = {
      {"schemaVersion", 1},
      {"kind", "launcher"},
      {"version", version},
      {"sequence", sequence},
      {"installerUrl", self_update::canonical_installer_url(config_, version)},
      {"size", kLauncherInstaller.size()},
      {"sha256", test::sha256_of(kLauncherInstaller)},
      {"mandatory", mandatory},
      {"approved", true}};
  const std::string document = test::sign_envelope(manifest, release_.signer());
  test::HttpTestServer& server = release_.server();
  server.route("GET", config_.launcher_update_path, [document](const test::RecordedRequest&) {
    return test::json_reply(200, document);
  });
  server.route("GET", "/launcher/versions/" + version + "/" + config_.launcher_installer_name,
               [this](const test::RecordedRequest&) {
                 test::Reply reply;
                 reply.body = kLauncherInstaller;
                 reply.gate = update_download_;
                 return reply;
               });
}

// Sequence 2 is above the first document's 1, with version 0.1.24 and mandatory set.
void ScriptedBackend::offer_update() { publish_update("0.1.24", 2, true); }

// Any one of these headers marks a browser. Without them, only the OPTIONS method counts, so a
// plain GET from the core with none of them yields false.
bool is_browser_request(const test::RecordedRequest& request) {
  for (const char* header : {"User-Agent", "Origin", "Sec-Fetch-Mode", "Sec-Fetch-Site",
                             "Sec-Fetch-Dest", "Sec-CH-UA", "Referer"}) {
    if (request.header(header)) return true;
  }
  return request.method == "OPTIONS";
}

}  // namespace qm::e2e
