#include "tests/e2e/host/scripted_backend.h"

#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>

#include "self_update/document.h"
#include "tests/support/fake_backend.h"
#include "tests/support/game_backend.h"
#include "tests/support/game_release.h"

namespace qm::e2e {
namespace {

namespace fake = test::fake_backend;

// Fifteen minutes from now, so the approval never runs out during a run.
std::string expiry() {
  std::time_t at = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() +
                                                        std::chrono::minutes(15));
  std::tm utc{};
  gmtime_r(&at, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Game assets big enough for the progress to show: one downloads at once, the other waits
// for the test.
const std::string kCityPack(1 << 20, 'c');
const std::string kSkyPack(2 << 20, 's');
// The launcher installer the update document names; only its length and hash matter here.
const std::string kLauncherInstaller = "#!/bin/sh\nexit 1\n" + std::string(4096, '#');

}  // namespace

ScriptedBackend::ScriptedBackend(const std::string& fake_java, const std::string& telegram_host)
    : release_(&ca_),
      config_(release_.config()),
      deep_link_("https://" + telegram_host + "/quelmarin_bot?start=d_" + std::string(43, 'k')) {
  config_.telegram_short_host = telegram_host;
  config_.telegram_url = "https://" + telegram_host + "/quelmarin_bot";

  test::HttpTestServer& server = release_.server();
  server.route("POST", fake::kDevicesPath, [this](const test::RecordedRequest&) {
    nlohmann::json body = {{"deviceId", fake::kDeviceId},
                           {"deviceCredential", fake::kDeviceCredential},
                           {"pollingToken", fake::kPollingToken},
                           {"telegramDeepLink", deep_link_},
                           {"expiresAt", expiry()}};
    return test::json_reply(201, body.dump());
  });
  server.route("GET", fake::kDevicePath, [this](const test::RecordedRequest&) {
    return fake::approval_state(approved_ ? "TRUSTED" : "PENDING");
  });
  server.route("POST", fake::kAuthenticatePath,
               [](const test::RecordedRequest&) { return fake::authenticated(kAccountName); });
  server.route("POST", fake::kRevokePath,
               [](const test::RecordedRequest&) { return test::text_reply(204, ""); });
  test::game_backend::serve(server, kAccountName);
  server.route("GET", fake::kServerStatusPath,
               [](const test::RecordedRequest&) { return fake::server_status("ONLINE", 12, 100); });
  server.route("GET", fake::kNewsPath, [](const test::RecordedRequest&) {
    return test::json_reply(200, fake::news_feed());
  });
  server.route("POST", fake::kTelemetryPath,
               [](const test::RecordedRequest&) { return fake::telemetry_accepted(); });

  std::vector<test::ReleaseFile> files =
      test::game_release::files(test::game_release::launch_manifest(), fake_java);
  files.push_back({"assets/objects/ci/city", kCityPack});
  files.push_back({"assets/objects/sk/sky", kSkyPack});
  release_.publish(files);
  publish_update(config_.version, 1, false);
  server.route("GET", release_.object_path(kSkyPack), [this](const test::RecordedRequest& request) {
    test::Reply reply = test::range_reply(request, release_.object(kSkyPack));
    reply.gate = downloads_;
    return reply;
  });
}

void ScriptedBackend::release_downloads() { downloads_->open(); }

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

void ScriptedBackend::offer_update() { publish_update("0.1.24", 2, true); }

bool is_browser_request(const test::RecordedRequest& request) {
  for (const char* header : {"User-Agent", "Origin", "Sec-Fetch-Mode", "Sec-Fetch-Site",
                             "Sec-Fetch-Dest", "Sec-CH-UA", "Referer"}) {
    if (request.header(header)) return true;
  }
  return request.method == "OPTIONS";
}

}  // namespace qm::e2e
