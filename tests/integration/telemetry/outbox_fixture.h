#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "device/credential.h"
#include "device/stored_device.h"
#include "network/backend.h"
#include "platform/environment.h"
#include "settings/settings.h"
#include "telemetry/services.h"
#include "tests/support/fake_backend.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_system_info.h"
#include "tests/support/http_test_server.h"
#include "tests/support/memory_credential_store.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_config.h"

namespace qm::telemetry {

namespace fs = std::filesystem;
namespace fake = test::fake_backend;

inline constexpr std::int64_t kNow = 1'765'000'000'000;  // the tests' wall clock
inline constexpr std::uint64_t kWeekMs = 604800000;

// A data root with diagnostics on, the fake backend on loopback and the approved device of that
// backend in the credential store; the upload's services point at all of them.
class OutboxTest : public testing::Test {
 public:
  OutboxTest() : clock_(kNow) {
    env_.set("XDG_DATA_HOME", home_.path());
    root_ = fs::path(home_.path()) / "Quelmarin";
    fs::create_directories(outbox());
    save_diagnostics(true);
    approve(fake::kDeviceId, false);
    server_.route("POST", fake::kTelemetryPath,
                  [](const test::RecordedRequest&) { return fake::telemetry_accepted(); });
  }

  TelemetryServices services() {
    return {&config_,
            &env_,
            &credentials_,
            {[root = root_]() -> Result<fs::path> { return root; }, &clock_, "0.1.23"}};
  }

  fs::path outbox() const { return root_ / ".telemetry-outbox"; }
  std::string base_text() const {
    return network::parse_backend_base(config_.backend_base)->serialize();
  }

  void save_diagnostics(bool on) {
    settings::Settings settings = settings::default_settings();
    settings.diagnostics_enabled = on;
    ASSERT_TRUE(settings::save_settings(settings, {env_, system_}));
  }
  void approve(const std::string& device_id, bool revoke_pending,
               const std::string& endpoint = "") {
    device::StoredDevice device{device_id, fake::kDeviceCredential,
                                endpoint.empty() ? base_text() : endpoint, revoke_pending};
    credentials_.put(device::device_credential_target(base_text()),
                     *device::write_stored_device(device));
  }

  void forget_device() {
    ASSERT_TRUE(credentials_.remove(device::device_credential_target(base_text()),
                                    platform::Prompt::kDeny));
  }
  void put_settings(const std::string& bytes) {
    test::write_test_file(root_ / settings::kSettingsFileName, bytes);
  }

  // An outbox file as the recorder writes it, `extra` inserted after the event's last key.
  static std::string envelope(const std::string& device, const std::string& id,
                              std::uint64_t occurred_at, const std::string& extra = "") {
    return R"({"deviceId":")" + device + R"(","event":{"id":")" + id +
           R"(","attemptId":"7d4f2c1a-9b8e-4f6d-a5c3-2e1b0f9d8c7a","type":"LAUNCH_CLICK",)"
           R"("code":"OK","value":0,"elapsedMs":0,"occurredAtMs":)" +
           std::to_string(occurred_at) + R"(,"version":"0.1.23")" + extra + "}}";
  }
  // Written beside the outbox and renamed in, so that a worker walking the outbox meanwhile never
  // reads a half-written file (which it would count as broken and drop).
  void put(const std::string& name, const std::string& bytes) {
    const std::filesystem::path staged = outbox().parent_path() / ("." + name + ".put");
    test::write_test_file(staged, bytes);
    std::filesystem::create_directories(outbox());
    std::filesystem::rename(staged, outbox() / name);
  }
  // A young event of this device named "{stamp}-{id}.json".
  void put_event(std::uint64_t stamp, const std::string& id,
                 const std::string& device = fake::kDeviceId) {
    char name[64];
    std::snprintf(name, sizeof name, "%020llu-%s.json", static_cast<unsigned long long>(stamp),
                  id.c_str());
    put(name, envelope(device, id, static_cast<std::uint64_t>(kNow) - 1000));
  }

  std::set<std::string> outbox_names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(outbox())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  std::vector<test::RecordedRequest> uploads() const {
    std::vector<test::RecordedRequest> out;
    for (auto& request : server_.requests()) {
      if (request.path().ends_with("/telemetry")) out.push_back(request);
    }
    return out;
  }
  // The event ids of each upload, in the order sent.
  std::vector<std::vector<std::string>> uploaded_ids() const {
    std::vector<std::vector<std::string>> out;
    for (const auto& request : uploads()) {
      std::vector<std::string> ids;
      for (const auto& event : fake::uploaded_events(request)) ids.push_back(event["id"]);
      out.push_back(ids);
    }
    return out;
  }

  test::TempDir home_;
  fs::path root_;
  platform::MapEnvironment env_;
  test::FakeSystemInfo system_{std::uint64_t{16} << 30};
  test::ManualClock clock_;
  test::HttpTestServer server_;
  Config config_ = test::make_config(server_);
  test::MemoryCredentialStore credentials_;
};

}  // namespace qm::telemetry
