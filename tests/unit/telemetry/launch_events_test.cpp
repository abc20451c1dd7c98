/*
 * Checks how launch telemetry is written into the outbox folder under data_root. record_event
 * writes each event as one compact JSON file, named by a 20-digit zero-padded occurrence time and
 * the event id, through a temporary file and a rename. record_process_exit and record_launch_click
 * pick the outcome and decide whether to record at all. The outbox is capped at 256 entries of any
 * kind, even with concurrent writers. Stale temporaries are removed a few per event, and a failed
 * write leaves nothing behind.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "device/credential.h"
#include "device/stored_device.h"
#include "telemetry/launch_attempt.h"
#include "tests/support/fake_clock.h"
#include "tests/support/faulty_file_operations.h"
#include "tests/support/memory_credential_store.h"
#include "tests/support/temp_dir.h"

namespace qm::telemetry {
namespace {

namespace fs = std::filesystem;

class LaunchEvents : public testing::Test {
 protected:
  LaunchEvents() {
    // data_root returns the temporary folder, and the clock starts at 1700000000000 ms, so file
    // names and times are predictable.
    context_.data_root = [root = fs::path(dir_.path())]() -> Result<fs::path> { return root; };
    context_.clock = &clock_;
    context_.version = "0.1.23";
    clock_.set_unix_ms(1700000000000);
  }
  fs::path outbox() const { return fs::path(dir_.path()) / ".telemetry-outbox"; }
  // Skips entries that are not .json. events() parses every entry, so it is used only when the
  // outbox holds event files alone.
  std::vector<nlohmann::json> events_of_type(const std::string& type) const {
    std::vector<nlohmann::json> out;
    for (const auto& entry : fs::directory_iterator(outbox())) {
      if (entry.path().extension() != ".json") continue;
      auto event = nlohmann::json::parse(test::read_test_file(entry.path()))["event"];
      if (event["type"] == type) out.push_back(std::move(event));
    }
    return out;
  }
  std::vector<nlohmann::json> events() const {
    std::vector<nlohmann::json> out;
    if (!fs::exists(outbox())) return out;
    for (const auto& entry : fs::directory_iterator(outbox())) {
      out.push_back(nlohmann::json::parse(test::read_test_file(entry.path()))["event"]);
    }
    return out;
  }

  test::TempDir dir_;
  test::ManualClock clock_;
  TelemetryContext context_;
  // The attempt starts at the clock's current monotonic time, so advancing the clock sets
  // elapsedMs.
  LaunchAttempt attempt_{"3f1c6b1e-0000-4000-8000-000000000001", "device-1",
                         clock_.monotonic_now()};
};

TEST_F(LaunchEvents, WritesOneCompactFilePerEvent) {
  // After 1500 ms, elapsedMs is 1500 and occurredAtMs is 1700000000000 + 1500 = 1700000001500.
  clock_.advance(std::chrono::milliseconds(1500));
  record_event(context_, attempt_, "AUTH_READY", "OK", 0);
  ASSERT_EQ(events().size(), 1u);
  const auto entry = *fs::directory_iterator(outbox());
  const std::string name = entry.path().filename().string();
  // The 13-digit time is padded with zeros to 20 digits.
  EXPECT_EQ(name.substr(0, 20), "00000001700000001500");
  const std::string text = test::read_test_file(entry.path());
  const auto event = nlohmann::json::parse(text)["event"];
  // Exact text: no whitespace, and the fields in this order, with deviceId beside the event.
  EXPECT_EQ(text, R"({"deviceId":"device-1","event":{"id":")" + event["id"].get<std::string>() +
                      R"(","attemptId":"3f1c6b1e-0000-4000-8000-000000000001","type":"AUTH_READY",)"
                      R"("code":"OK","value":0,"elapsedMs":1500,"occurredAtMs":1700000001500,)"
                      R"("version":"0.1.23"}})");
  EXPECT_EQ(name, "00000001700000001500-" + event["id"].get<std::string>() + ".json");
}

TEST_F(LaunchEvents, TheOutboxHoldsAtMost256EntriesOfAnyKind) {
  // A folder, 253 .json files and one fresh .tmp make 255 entries, so the first event is the 256th
  // and the second is dropped.
  fs::create_directories(outbox() / "folder");
  for (int i = 0; i < 253; ++i) test::write_test_file(outbox() / (std::to_string(i) + ".json"), "");
  test::write_test_file(outbox() / "left.tmp", "");         // fresh: it counts
  record_event(context_, attempt_, "AUTH_READY", "OK", 0);  // the 256th entry
  record_event(context_, attempt_, "AUTH_READY", "OK", 0);  // dropped
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(outbox())) ++entries;
  EXPECT_EQ(entries, 256u);
}

TEST_F(LaunchEvents, ProcessExitCodesAndTheLongSession) {
  struct Case {
    bool waited;
    std::int32_t code;
    std::string outcome;
    std::int64_t value;
    int seconds;
    bool long_session;
    int threshold = 600;  // the configured long session
  };
  // A waited exit with code 0 is OK, any other code is ABNORMAL with the code as value, and an
  // exit that was not waited is UNKNOWN with value 0. The long-session mark is set once the run
  // reaches the threshold: 599 < 600 gives none, 600 sets it, and 29 and 30 against 30 split the
  // same way.
  const Case cases[] = {
      {true, 0, "OK", 0, 599, false},          {true, 1, "ABNORMAL", 1, 600, true},
      {true, -11, "ABNORMAL", -11, 10, false}, {false, 5, "UNKNOWN", 0, 601, true},
      {true, 0, "OK", 0, 29, false, 30},       {true, 0, "OK", 0, 30, true, 30},
  };
  for (const Case& c : cases) {
    // The long-session mark outlives a call, so it is cleared for each case.
    clear_long_session();
    fs::remove_all(outbox());
    LaunchAttempt attempt = attempt_;
    attempt.started = clock_.monotonic_now() - std::chrono::seconds(c.seconds);
    TelemetryContext context = context_;
    context.long_session = std::chrono::seconds(c.threshold);
    record_process_exit(context, attempt, c.waited, c.code);
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0]["code"], c.outcome);
    EXPECT_EQ(events()[0]["value"], c.value);
    EXPECT_EQ(long_session().has_value(), c.long_session) << c.seconds;
  }
}

TEST_F(LaunchEvents, AClickMakesAnAttemptOnlyWithAnApprovedDeviceOfThisBackend) {
  Config config;
  config.backend_base = "http://127.0.0.1:8123/";
  const std::string base = "http://127.0.0.1:8123/";
  const std::string target = device::device_credential_target(base);
  auto stored = [](std::string endpoint, bool revoke) {
    return *device::write_stored_device({"device-1", std::string(43, 's'), endpoint, revoke});
  };
  struct Case {
    std::string name;
    bool diagnostics;
    std::optional<std::string> credential;
    bool store_fails;
    bool attempt;
  };
  // An attempt is made only with diagnostics on and a loadable credential that is not pending
  // revoke and whose endpoint text equals backend_base exactly; dropping the trailing slash is
  // enough to refuse.
  const Case cases[] = {
      {"diagnostics off", false, stored(base, false), false, false},
      {"nothing stored", true, std::nullopt, false, false},
      {"store locked", true, stored(base, false), true, false},
      {"revoke pending", true, stored(base, true), false, false},
      {"other base text", true, stored("http://127.0.0.1:8123", false), false, false},
      {"approved", true, stored(base, false), false, true},
  };
  for (const Case& c : cases) {
    fs::remove_all(outbox());
    test::MemoryCredentialStore store;
    if (c.credential) store.put(target, *c.credential);
    store.fail_loads(c.store_fails);
    auto attempt = record_launch_click(context_, c.diagnostics, config, store);
    EXPECT_EQ(attempt.has_value(), c.attempt) << c.name;
    EXPECT_EQ(events().size(), c.attempt ? 1u : 0u) << c.name;
    if (attempt) {
      EXPECT_EQ(events()[0]["type"], "LAUNCH_CLICK");
    }
    // Deciding must never make the store prompt the user.
    EXPECT_EQ(store.prompting_calls(), 0) << c.name;
  }
}

TEST_F(LaunchEvents, TheElapsedTimeStopsAtAWeekAndTheWallClockAt1970) {
  struct Case {
    std::string name;
    std::chrono::milliseconds since_click;
    std::int64_t unix_ms;
    std::uint64_t elapsed;
    std::uint64_t occurred;
    std::string stamp;  // the head of the file name
  };
  constexpr std::chrono::milliseconds kWeek(604800000);
  // elapsedMs is capped at 604800000, so eight days give exactly that. A wall clock before 1970
  // gives occurredAtMs 0 and an all-zero name stamp.
  const Case cases[] = {
      {"a week less a millisecond", kWeek - std::chrono::milliseconds(1), 1700000000000, 604799999,
       1700000000000, "00000001700000000000"},
      {"eight days", std::chrono::hours(24 * 8), 1700000000000, 604800000, 1700000000000,
       "00000001700000000000"},
      {"a millisecond before 1970", std::chrono::milliseconds(5), -1, 5, 0, "00000000000000000000"},
      {"long before 1970", std::chrono::milliseconds(5), -86400000, 5, 0, "00000000000000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(outbox());
    clock_.set_unix_ms(c.unix_ms);
    LaunchAttempt attempt = attempt_;
    attempt.started = clock_.monotonic_now() - c.since_click;
    record_event(context_, attempt, "PROCESS_EXIT", "OK", 0);
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0]["elapsedMs"], c.elapsed);
    EXPECT_EQ(events()[0]["occurredAtMs"], c.occurred);
    const auto entry = *fs::directory_iterator(outbox());
    EXPECT_EQ(entry.path().filename().string().substr(0, 21), c.stamp + "-");
  }
}

TEST_F(LaunchEvents, AFailedWriteOrRenameLeavesNoTemporaryFile) {
  // The writer's operations: make the outbox folder (0), create the temporary file (1), write it
  // (2), rename it (3).
  for (const std::uint64_t failing : {2, 3}) {
    SCOPED_TRACE(failing);
    fs::remove_all(outbox());
    test::FaultyFileOperations files;
    TelemetryContext context = context_;
    context.files = &files;
    files.arm(failing, test::Fault::kFail);
    record_event(context, attempt_, "AUTH_READY", "OK", 0);
    ASSERT_TRUE(fs::is_directory(outbox()));
    EXPECT_TRUE(fs::is_empty(outbox()));
    files.disarm();
    record_event(context, attempt_, "AUTH_READY", "OK", 0);
    EXPECT_EQ(events().size(), 1u);
  }
}

// Leftover temporaries an hour old go, but only a few for each event, so that recording costs
// the same whatever the folder holds; a fresh one (a writer's own) and a folder stay.
TEST_F(LaunchEvents, StaleTemporariesGoAFewForEachEvent) {
  fs::create_directories(outbox());
  // Two hours back makes these files older than the hour after which a temporary counts as stale.
  const auto two_hours_ago = fs::file_time_type::clock::now() - std::chrono::hours(2);
  constexpr std::size_t kStale = 300;
  for (std::size_t i = 0; i < kStale; ++i) {
    const fs::path path = outbox() / ("stale-" + std::to_string(i) + ".tmp");
    test::write_test_file(path, "{");
    fs::last_write_time(path, two_hours_ago);
  }
  test::write_test_file(outbox() / "fresh.tmp", "{");
  fs::create_directories(outbox() / "folder.tmp");
  fs::last_write_time(outbox() / "folder.tmp", two_hours_ago);
  auto stale_left = [&] {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(outbox())) {
      count += entry.path().filename().string().starts_with("stale-") ? 1 : 0;
    }
    return count;
  };

  std::size_t left = kStale;
  int events_recorded = 0;
  // At most 1000 events run; each must remove between one and 32 stale temporaries, so the cost
  // per event stays bounded.
  while (left > 0 && events_recorded < 1000) {
    record_event(context_, attempt_, "AUTH_READY", "OK", 0);
    ++events_recorded;
    const std::size_t now_left = stale_left();
    ASSERT_LT(now_left, left) << "an event removed no stale temporary";
    ASSERT_LE(left - now_left, 32u) << "one event walked the whole folder";
    left = now_left;
  }
  EXPECT_EQ(left, 0u);
  // A fresh temporary and a folder named .tmp are both left in place.
  EXPECT_TRUE(fs::exists(outbox() / "fresh.tmp"));
  EXPECT_TRUE(fs::is_directory(outbox() / "folder.tmp"));
  // Once the leftovers made room, the events were written again.
  EXPECT_FALSE(events_of_type("AUTH_READY").empty());
}

// Writers on many threads at once: the limit holds exactly, and every file is a whole event.
TEST_F(LaunchEvents, WritersAtOnceNeverPassTheLimit) {
  constexpr int kThreads = 8;
  constexpr int kEventsEach = 64;
  std::vector<std::thread> writers;
  std::atomic<int> ready{0};
  for (int t = 0; t < kThreads; ++t) {
    // Each thread spins until all eight are ready, so their writes overlap.
    writers.emplace_back([&] {
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int i = 0; i < kEventsEach; ++i) record_event(context_, attempt_, "AUTH_READY", "OK", i);
    });
  }
  for (auto& writer : writers) writer.join();
  std::size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(outbox())) {
    ++entries;
    EXPECT_EQ(entry.path().extension(), ".json") << entry.path();
    const auto envelope = nlohmann::json::parse(test::read_test_file(entry.path()));
    // Eight fields: id, attemptId, type, code, value, elapsedMs, occurredAtMs and version, so the
    // file holds the whole event.
    EXPECT_EQ(envelope["event"].size(), 8u) << entry.path();
  }
  // 512 writes were attempted, and exactly 256 files remain.
  EXPECT_EQ(entries, 256u);
}

}  // namespace
}  // namespace qm::telemetry
