#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>

#include "../game/launch_fixture.h"
#include "telemetry/survey.h"
#include "telemetry/upload.h"

namespace qm::game {
namespace {

// The wall clock is the system's moved on by what the test says, so the launch's stamps run in
// real time; the monotonic clock, which measures a game session, moves only when the test says.
// A session lasts exactly what the test plays, however long the launch takes on a loaded machine.
class SessionClock final : public Clock {
 public:
  std::int64_t now_unix_ms() const override { return system_clock().now_unix_ms() + shift_; }
  std::chrono::steady_clock::time_point monotonic_now() const override {
    return start_ + std::chrono::milliseconds(shift_.load());
  }
  void advance(std::chrono::milliseconds step) { shift_ += step.count(); }

 private:
  const std::chrono::steady_clock::time_point start_ = system_clock().monotonic_now();
  std::atomic<std::int64_t> shift_{0};
};

class LaunchTelemetry : public LaunchTest {
 protected:
  LaunchTelemetry() {
    telemetry::clear_long_session();
    services_.clock = &clock_;
    backend_.server().route(
        "POST", test::fake_backend::kTelemetryPath,
        [](const test::RecordedRequest&) { return test::fake_backend::telemetry_accepted(); });
  }

  telemetry::TelemetryServices telemetry_services() {
    return {&config(), &env_, &credentials_, services_.telemetry()};
  }

  // The outbox's events in the order of their file names.
  std::vector<nlohmann::json> outbox_events() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(root_ / ".telemetry-outbox")) {
      files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::vector<nlohmann::json> events;
    for (const fs::path& file : files) {
      events.push_back(nlohmann::json::parse(test::read_test_file(file))["event"]);
    }
    return events;
  }

  // Plays one game session of `length` on the test's clock.
  void play(std::chrono::milliseconds length) {
    script("wait done\nexit 0\n");
    ASSERT_EQ(start_and_wait().state, GameState::kRunning);
    clock_.advance(length);
    release_game();
    ASSERT_EQ(wait_for_end().state, GameState::kStopped);
  }

  SessionClock clock_;
};

TEST_F(LaunchTelemetry, TheEventsOfALaunchReachTheBackendInTheirOrder) {
  play(std::chrono::milliseconds(0));
  const std::vector<nlohmann::json> recorded = outbox_events();
  ASSERT_EQ(recorded.size(), 5u);

  telemetry::upload_telemetry_batch(telemetry_services());

  const auto uploads = requests_to(test::fake_backend::kTelemetryPath);
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].header("Authorization"), "Bearer " + test::fake_backend::kDeviceCredential);
  const auto sent = test::fake_backend::uploaded_events(uploads[0]);
  ASSERT_EQ(sent.size(), recorded.size());
  std::vector<std::string> types;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i], recorded[i]) << i;  // the whole event, in the outbox's order
    types.push_back(sent[i]["type"]);
  }
  EXPECT_THAT(types, testing::UnorderedElementsAre("LAUNCH_CLICK", "AUTH_READY", "UPDATE_READY",
                                                   "PROCESS_START", "PROCESS_EXIT"));
  EXPECT_TRUE(fs::is_empty(root_ / ".telemetry-outbox"));
}

TEST_F(LaunchTelemetry, ASurveyFollowsATenMinuteSessionAndItsAnswersBecomeEventsOfThatLaunch) {
  play(std::chrono::minutes(10));
  const std::string attempt = outbox_events().front()["attemptId"];
  ASSERT_TRUE(telemetry::telemetry_survey(telemetry_services()).available);

  const std::int64_t before = clock_.now_unix_ms();
  ASSERT_TRUE(telemetry::telemetry_feedback(telemetry_services(), "LAGS", "CITY"));
  const std::int64_t after = clock_.now_unix_ms();

  std::vector<std::string> answers;
  for (const auto& event : outbox_events()) {
    EXPECT_EQ(event["attemptId"], attempt);
    const std::string type = event["type"];
    if (type.starts_with("SURVEY_"))
      answers.push_back(type + ":" + event["code"].get<std::string>());
  }
  EXPECT_THAT(answers, testing::UnorderedElementsAre("SURVEY_REASON:LAGS", "SURVEY_INTEREST:CITY"));
  const std::int64_t stamp = std::stoll(test::read_test_file(root_ / "telemetry-survey-at"));
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
  EXPECT_FALSE(telemetry::telemetry_survey(telemetry_services()).available);
}

TEST_F(LaunchTelemetry, ASessionShorterThanTenMinutesBringsNoSurvey) {
  play(std::chrono::seconds(595));
  EXPECT_FALSE(telemetry::telemetry_survey(telemetry_services()).available);
}

}  // namespace
}  // namespace qm::game
