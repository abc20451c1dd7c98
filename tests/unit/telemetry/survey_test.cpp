/*
 * Checks when the post-session survey is offered and what an answer leaves behind. The fixture
 * points XDG_DATA_HOME at a temporary folder, saves settings with diagnostics on and stores a
 * credential approving kDevice. play() then records a game exit through record_process_exit, and
 * telemetry_survey reports whether a survey is due. telemetry_feedback validates a reason code and
 * an interest code, queues SURVEY_ events in the .telemetry-outbox folder, consumes the long
 * session and writes a millisecond stamp to telemetry-survey-at. The long session lives outside
 * the fixture and is cleared on construction and destruction, so no test sees another test's
 * session.
 */
#include "telemetry/survey.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "device/credential.h"
#include "device/stored_device.h"
#include "platform/environment.h"
#include "settings/settings.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_system_info.h"
#include "tests/support/memory_credential_store.h"
#include "tests/support/planted_file.h"
#include "tests/support/temp_dir.h"

namespace qm::telemetry {
namespace {

namespace fs = std::filesystem;

// Fixed start time of the manual clock, in milliseconds. Every stamp in these tests is built from
// it by adding or subtracting days and weeks.
constexpr std::int64_t kNow = 1'765'000'000'000;
constexpr std::int64_t kDay = 86'400'000;
// 604,800,000 ms. A stamp exactly this old is due again, and one a millisecond younger is not.
constexpr std::int64_t kWeek = 7 * kDay;
const std::string kBase = "http://127.0.0.1:8123/";
// The device both the fixture's credential and every played attempt name. The survey is only due
// while the stored credential still names this device.
const std::string kDevice = "6f1d2c3b-4a59-4e8f-9a0b-1c2d3e4f5a6b";

class Survey : public testing::Test {
 public:
  // The long session is cleared before any other setup because it is held outside this fixture and
  // could otherwise carry over from an earlier test.
  Survey() : clock_(kNow) {
    clear_long_session();
    // The data home is set before settings are saved through env_, and root_ is derived from the
    // same temporary folder.
    env_.set("XDG_DATA_HOME", home_.path());
    root_ = fs::path(home_.path()) / "Quelmarin";
    config_.backend_base = kBase;
    // Default state for every test: diagnostics on and kDevice approved with no revocation
    // pending, which are the conditions a due survey needs.
    diagnostics(true);
    approve(kDevice, false);
  }
  ~Survey() override { clear_long_session(); }

  // A fresh services bundle is built on each call. The data-root lambda captures root_ by value,
  // so it returns the path as it was when services() was called.
  TelemetryServices services() {
    return {&config_,
            &env_,
            &credentials_,
            {[root = root_]() -> Result<fs::path> { return root; }, &clock_, "0.1.23"}};
  }

  void diagnostics(bool on) {
    // Starts from the defaults, so the diagnostics flag is the only setting that differs between
    // calls.
    settings::Settings settings = settings::default_settings();
    settings.diagnostics_enabled = on;
    ASSERT_TRUE(settings::save_settings(settings, {env_, system_}));
  }
  void approve(const std::string& device_id, bool revoke_pending,
               const std::string& endpoint = kBase) {
    // The credential is always stored under the target derived from kBase, so a second approve
    // replaces the first, and `endpoint` only changes the text stored inside it.
    credentials_.put(
        device::device_credential_target(kBase),
        *device::write_stored_device({device_id, std::string(43, 's'), endpoint, revoke_pending}));
  }
  // A game session of this run that lasted `length` from its launch click.
  LaunchAttempt play(std::chrono::seconds length) {
    // The launch is set `length` before the monotonic now, so the exit recorded at now measures
    // exactly `length`. For example, 600 s counts as a long session and 599 s does not.
    LaunchAttempt attempt{"3f1c6b1e-0000-4000-8000-000000000001", kDevice,
                          clock_.monotonic_now() - length};
    // The exit is recorded through the same context services() hands to the survey, so it reaches
    // the state telemetry_survey reads.
    record_process_exit(services().context, attempt, true, 0);
    return attempt;
  }
  void stamp(const std::string& text) {
    test::write_test_file(root_ / "telemetry-survey-at", text);
  }
  std::optional<std::string> stamp_text() const {
    // Returns nullopt when the file is absent, so a test can tell "never written" apart from an
    // empty stamp.
    if (!fs::exists(root_ / "telemetry-survey-at")) return std::nullopt;
    return test::read_test_file(root_ / "telemetry-survey-at");
  }
  // "TYPE:CODE" of every survey event in the outbox.
  std::vector<std::string> answers() const {
    std::vector<std::string> out;
    if (!fs::exists(root_ / ".telemetry-outbox")) return out;
    for (const auto& entry : fs::directory_iterator(root_ / ".telemetry-outbox")) {
      // Each outbox file holds JSON with an "event" object. Events of other types are skipped.
      // Entries come in directory order, so callers that compare several answers sort them first.
      auto event = nlohmann::json::parse(test::read_test_file(entry.path()))["event"];
      const std::string type = event["type"];
      if (!type.starts_with("SURVEY_")) continue;
      // Every survey event must carry the attempt id that play() uses.
      EXPECT_EQ(event["attemptId"], "3f1c6b1e-0000-4000-8000-000000000001");
      out.push_back(type + ":" + event["code"].get<std::string>());
    }
    return out;
  }

  test::TempDir home_;
  fs::path root_;
  platform::MapEnvironment env_;
  // 16 shifted left by 30 bits is 16 GiB, the memory this fake reports to the settings save.
  test::FakeSystemInfo system_{std::uint64_t{16} << 30};
  test::ManualClock clock_;
  Config config_;
  test::MemoryCredentialStore credentials_;
};

// A stamp counts only as bare decimal digits, optionally led by a single plus sign, that fit 64
// bits. Any other text counts as no stamp, so the survey is due. A readable stamp is due once now
// minus stamp reaches a week, and a future stamp is never due.
TEST_F(Survey, TheStampDecidesWhetherAWeekHasPassed) {
  const std::string yesterday = std::to_string(kNow - kDay);
  struct Case {
    std::string name;
    std::optional<std::string> stamp;
    bool due;
  };
  const Case cases[] = {
      {"no stamp", std::nullopt, true},
      {"empty", "", true},
      {"a day old", yesterday, false},
      {"a day old with a plus", "+" + yesterday, false},
      {"followed by a line end", yesterday + "\n", true},
      {"led by a space", " " + yesterday, true},
      {"two plus signs", "++" + yesterday, true},
      {"negative", "-" + yesterday, true},
      {"beyond 64 bits", "18446744073709551616", true},
      {"exactly a week old", std::to_string(kNow - kWeek), true},
      {"a millisecond short of a week", std::to_string(kNow - kWeek + 1), false},
      {"in the future", std::to_string(kNow + kDay), false},
  };
  // A single long session serves every case, which shows that telemetry_survey reads the session
  // without consuming it.
  play(std::chrono::seconds(600));
  for (const Case& c : cases) {
    // The stamp is removed before each case, so a case without a stamp really has none.
    fs::remove(root_ / "telemetry-survey-at");
    if (c.stamp) stamp(*c.stamp);
    EXPECT_EQ(telemetry_survey(services()).available, c.due) << c.name;
  }
}

TEST_F(Survey, DueOnlyAfterALongSessionOfTheApprovedDeviceWithDiagnosticsOn) {
  struct Case {
    std::string name;
    std::function<void(Survey&)> arrange;
    bool due;
  };
  const Case cases[] = {
      {"ten minutes", [](Survey& t) { t.play(std::chrono::seconds(600)); }, true},
      {"a second short", [](Survey& t) { t.play(std::chrono::seconds(599)); }, false},
      {"no session in this run", [](Survey&) {}, false},
      {"diagnostics off",
       [](Survey& t) {
         t.play(std::chrono::seconds(600));
         // Diagnostics are turned off after the session ended, so the setting is checked when the
         // survey is asked for, not when the exit is recorded.
         t.diagnostics(false);
       },
       false},
      {"another device approved since",
       [](Survey& t) {
         t.play(std::chrono::seconds(600));
         // This replaces the credential, because both approvals use the same target. The session's
         // device then no longer matches.
         t.approve("9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d", false);
       },
       false},
      {"revocation pending",
       [](Survey& t) {
         t.play(std::chrono::seconds(600));
         t.approve(kDevice, true);
       },
       false},
      {"keyring unavailable",
       [](Survey& t) {
         t.play(std::chrono::seconds(600));
         // A failing keyring load makes the survey not due rather than producing an error.
         t.credentials_.fail_loads(true);
       },
       false},
      {"credential naming another base text",  // only the device is compared
       [](Survey& t) {
         t.play(std::chrono::seconds(600));
         t.approve(kDevice, false, "http://127.0.0.1:8123");
       },
       true},
  };
  for (const Case& c : cases) {
    // Every case resets the session, settings, credential and load failure, because each arrange
    // step changes fixture state.
    clear_long_session();
    diagnostics(true);
    approve(kDevice, false);
    credentials_.fail_loads(false);
    c.arrange(*this);
    EXPECT_EQ(telemetry_survey(services()).available, c.due) << c.name;
    // The serialized state is exactly one of two JSON texts, with no other fields.
    EXPECT_EQ(serialize_survey_state(telemetry_survey(services())),
              c.due ? R"({"available":true})" : R"({"available":false})");
    // No check may prompt the credential store. The memory store counts such calls.
    EXPECT_EQ(credentials_.prompting_calls(), 0) << c.name;
  }
}

TEST_F(Survey, AnswersOutsideTheCodesAreRefusedAndChangeNothing) {
  // The cases include lowercase codes, empty codes and trailing white space. They also include a
  // reason code given as the interest ("GOOD") and an interest code given as the reason ("BUILD"),
  // so the two code sets are separate.
  const std::pair<std::string, std::string> cases[] = {
      {"skip", "SKIP"}, {"", "SKIP"},     {"GOOD ", "SKIP"}, {"BUILD", "SKIP"},
      {"SKIP", "skip"}, {"SKIP", "GOOD"}, {"SKIP", ""},      {"SKIP", "CITY\n"},
  };
  // The refusal is checked both with and without a due survey. Neither consumes the session,
  // writes a stamp or queues an event.
  for (bool due : {true, false}) {
    clear_long_session();
    if (due) play(std::chrono::seconds(600));
    for (const auto& [reason, interest] : cases) {
      EXPECT_EQ(telemetry_feedback(services(), reason, interest),
                fail(std::string("Некорректный ответ")))
          << reason << "/" << interest;
    }
    // A refused answer leaves a due survey's session in place.
    EXPECT_EQ(long_session().has_value(), due);
    EXPECT_EQ(stamp_text(), std::nullopt);
    EXPECT_TRUE(answers().empty());
  }
}

// Each non-SKIP code yields exactly one event of its kind, SKIP yields none, and two real codes
// yield two events.
TEST_F(Survey, EachAnswerCodeLandsAsItsEvent) {
  const std::pair<std::string, std::string> cases[] = {
      {"GOOD", "SKIP"},  {"LAGS", "SKIP"},  {"CONFUSING", "SKIP"}, {"NO_GOAL", "SKIP"},
      {"OTHER", "SKIP"}, {"SKIP", "BUILD"}, {"SKIP", "CITY"},      {"SKIP", "INDUSTRY"},
      {"SKIP", "TRADE"}, {"SKIP", "RAIL"},  {"SKIP", "SOCIAL"},    {"LAGS", "RAIL"},
  };
  for (const auto& [reason, interest] : cases) {
    // The outbox and stamp are cleared and a new session played, so every case starts with a due
    // survey and an empty outbox.
    fs::remove_all(root_ / ".telemetry-outbox");
    fs::remove(root_ / "telemetry-survey-at");
    play(std::chrono::seconds(600));
    // The clock moves past the session's exit, so a stamp equal to the clock after this step shows
    // that the stamp is taken at answer time.
    clock_.advance(std::chrono::milliseconds(1));

    ASSERT_TRUE(telemetry_feedback(services(), reason, interest)) << reason << "/" << interest;

    std::vector<std::string> expected;
    if (reason != "SKIP") expected.push_back("SURVEY_REASON:" + reason);
    if (interest != "SKIP") expected.push_back("SURVEY_INTEREST:" + interest);
    std::vector<std::string> got = answers();
    // Directory order is unspecified, so both lists are sorted before comparison.
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected) << reason << "/" << interest;
    // An accepted answer consumes the long session.
    EXPECT_FALSE(long_session());
    EXPECT_EQ(stamp_text(), std::to_string(clock_.now_unix_ms()));
  }
}

TEST_F(Survey, ASkipRecordsNothingButCountsForTheWeek) {
  play(std::chrono::seconds(600));
  ASSERT_TRUE(telemetry_feedback(services(), "SKIP", "SKIP"));
  EXPECT_TRUE(answers().empty());
  EXPECT_FALSE(long_session());
  // The clock has not moved, so the stamp is exactly kNow even though nothing was recorded.
  EXPECT_EQ(stamp_text(), std::to_string(kNow));

  // A second answer right after has nothing to answer; the next long session within the week
  // brings no survey either.
  clock_.advance(std::chrono::milliseconds(5));
  ASSERT_TRUE(telemetry_feedback(services(), "GOOD", "CITY"));
  EXPECT_TRUE(answers().empty());
  EXPECT_EQ(stamp_text(), std::to_string(kNow));
  // A new long session within the week still brings no survey, because the stamp from the skip is
  // kNow.
  play(std::chrono::seconds(600));
  EXPECT_FALSE(telemetry_survey(services()).available);
  clock_.advance(std::chrono::milliseconds(kWeek));
  // Now minus stamp is 5 + 604,800,000 ms, which reaches a week, so the same session makes the
  // survey due.
  EXPECT_TRUE(telemetry_survey(services()).available);
}

TEST_F(Survey, AnAnswerWhileNoSurveyIsDueChangesNothing) {
  play(std::chrono::seconds(600));
  diagnostics(false);
  // The answer is accepted, but with no survey due it is ignored: the session stays, no stamp is
  // written and no event is queued.
  ASSERT_TRUE(telemetry_feedback(services(), "GOOD", "CITY"));
  EXPECT_TRUE(long_session());
  EXPECT_EQ(stamp_text(), std::nullopt);
  EXPECT_TRUE(answers().empty());
}

// The stamp is read and written on the main thread: a FIFO under its name must not stop the
// launcher, and a link must not carry the write to another file. Neither can hold a stamp, so
// the survey stays due and the answer still lands.
TEST_F(Survey, AFifoOrALinkAtTheStampNeitherBlocksNorIsWrittenThrough) {
  // Runs once for each planted kind, with state reset so that each kind starts from a fresh
  // session and an empty outbox.
  for (const test::Planted kind : test::kPlantedKinds) {
    SCOPED_TRACE(test::planted_name(kind));
    clear_long_session();
    fs::remove_all(root_ / ".telemetry-outbox");
    const fs::path stamp_path = root_ / "telemetry-survey-at";
    const fs::path outside = fs::path(home_.path()) / "outside";
    // A fresh stamp, if the read followed the link; the answer would write a newer one.
    test::plant(kind, stamp_path, outside, std::to_string(kNow - 1000));
    play(std::chrono::seconds(600));
    SurveyState state;
    Result<void> answered;
    // Both calls run inside the check given stamp_path, which must see them return without waiting
    // on it.
    EXPECT_TRUE(test::returns_without_waiting(
        [&] {
          state = telemetry_survey(services());
          answered = telemetry_feedback(services(), "GOOD", "SKIP");
        },
        stamp_path));
    // The survey is due, which shows that the planted entry was not read as a stamp.
    EXPECT_TRUE(state.available);
    EXPECT_TRUE(answered);
    EXPECT_EQ(answers(), std::vector<std::string>{"SURVEY_REASON:GOOD"});
    // The path is still the planted entry after the answer, so the stamp write did not replace it.
    EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(stamp_path)));
    if (kind == test::Planted::kLink) {
      // The link's target keeps its planted text, so the write did not go through the link.
      EXPECT_EQ(test::read_test_file(outside), std::to_string(kNow - 1000));
    }
  }
}

}  // namespace
}  // namespace qm::telemetry
