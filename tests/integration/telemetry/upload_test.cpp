/*
 * Integration tests for one pass of upload_telemetry_batch and for the telemetry_worker loop, run
 * on the OutboxTest fixture. Each test writes event files into the outbox folder and scripts or
 * records the fake backend's replies through server_. It then runs a pass and checks the requests
 * that arrived and the files that remain. The pass reads the settings, the stored device approval
 * and the credentials through services(), so tests change those to block or allow it. Deletion
 * depends both on the backend's reply and on per-file rules checked during the walk.
 */
#include "telemetry/upload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "outbox_fixture.h"
#include "tests/support/tls_test_ca.h"
#include "tests/support/wait.h"

namespace qm::telemetry {
namespace {

using test::json_reply;

// Pads n with zeros to 12 digits as the last group of a UUID-shaped id. For example, 7 gives
// "00000000-0000-4000-8000-000000000007". The 36 characters and the terminator fit in the 40-byte
// buffer.
std::string id_of(int n) {
  char id[40];
  std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", n);
  return id;
}

// Replaces only the first occurrence of from. The text must contain from: if find returns npos,
// std::string::replace throws out_of_range.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

// Adds nothing to OutboxTest, so these tests are grouped under the Upload name.
class Upload : public OutboxTest {};

TEST_F(Upload, SendsTheExactBodyAndHeadersAndDeletesOnlyAfterTheSettlingReply) {
  const std::string id = id_of(1);
  put("00000001765000000000-" + id + ".json",
      envelope(fake::kDeviceId, id, kNow - 5, R"(,"extra":{"kept":"no"})"));
  // The gate holds the accepted reply until it is opened. This lets the test look at the moment
  // when the backend has recorded the batch but the client has no answer yet.
  auto gate = std::make_shared<test::Gate>();
  test::Reply held = fake::telemetry_accepted();
  held.gate = gate;
  server_.enqueue("POST", fake::kTelemetryPath, held);

  // The pass runs on its own thread because it blocks on the gated reply. Calling it here would
  // deadlock the test.
  std::thread pass([&] { upload_telemetry_batch(services()); });
  // Polls until the server has recorded the request, so the check that follows sees the state
  // before the reply.
  ASSERT_TRUE(test::wait_until([&] { return uploads().size() == 1; }));
  // The backend has the batch but has not answered: the file is still there.
  EXPECT_EQ(outbox_names().size(), 1u);
  gate->open();
  pass.join();
  EXPECT_TRUE(outbox_names().empty());

  // The envelope's "extra" field does not appear in the body. Only the known event keys are
  // forwarded.
  const test::RecordedRequest request = uploads().front();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path(), "/api/auth/devices/" + fake::kDeviceId + "/telemetry");
  EXPECT_EQ(request.header("Authorization"), "Bearer " + fake::kDeviceCredential);
  EXPECT_EQ(request.header("Cache-Control"), "no-store");
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  // Sorted keys, the eight known ones only, no device id.
  EXPECT_EQ(request.body,
            R"({"events":[{"attemptId":"7d4f2c1a-9b8e-4f6d-a5c3-2e1b0f9d8c7a","code":"OK",)"
            R"("elapsedMs":0,"id":")" +
                id +
                R"(","occurredAtMs":1764999999995,"type":"LAUNCH_CLICK","value":0,)"
                R"("version":"0.1.23"}]})");
}

// Seventy events are written newest first. Four passes send 32, 32 and 6, which is 70, and the
// fourth pass has nothing left. The ids arrive in the order 1..70, the same order as the first
// put_event argument (1001..1070), not the order the files were written.
TEST_F(Upload, DrainsTheOutboxOldestFirstInBatchesOfAtMost32) {
  for (int n = 70; n >= 1; --n) put_event(1000 + n, id_of(n));  // written out of order
  for (int pass = 0; pass < 4; ++pass) upload_telemetry_batch(services());

  std::vector<std::vector<std::string>> batches = uploaded_ids();
  ASSERT_EQ(batches.size(), 3u);  // the fourth pass found nothing to send
  EXPECT_EQ(batches[0].size(), 32u);
  EXPECT_EQ(batches[1].size(), 32u);
  EXPECT_EQ(batches[2].size(), 6u);
  std::vector<std::string> sent;
  for (const auto& batch : batches) sent.insert(sent.end(), batch.begin(), batch.end());
  std::vector<std::string> expected;
  for (int n = 1; n <= 70; ++n) expected.push_back(id_of(n));
  EXPECT_EQ(sent, expected);
  EXPECT_TRUE(outbox_names().empty());
  // Draining the outbox never goes through a prompting credential load.
  EXPECT_EQ(credentials_.prompting_calls(), 0);
}

// A pass looks at the 256 oldest files only: young events of another device that sort first
// hold this device's back until they age out.
TEST_F(Upload, APassWalksOnlyThe256OldestFiles) {
  const std::string other = "11111111-2222-4333-8444-555555555555";
  for (const int foreign : {255, 256}) {
    SCOPED_TRACE(foreign);
    // The folder is rebuilt for each count because the foreign files are young and survive a pass.
    fs::remove_all(outbox());
    fs::create_directories(outbox());
    // uploads() builds up across both iterations, so each one compares with its own starting
    // count.
    const std::size_t before = uploads().size();
    for (int n = 1; n <= foreign; ++n) put_event(1000 + n, id_of(n), other);
    put_event(5000, id_of(9999));
    upload_telemetry_batch(services());
    // With 255 foreign files, this device's event is the 256th oldest and falls inside the walk.
    // It is sent alone, and only the 255 foreign files remain. With 256 foreign files it is the
    // 257th, so nothing is sent and all 257 stay.
    if (foreign == 255) {
      ASSERT_EQ(uploads().size(), before + 1);
      EXPECT_EQ(uploaded_ids().back(), std::vector<std::string>{id_of(9999)});
      EXPECT_EQ(outbox_names().size(), 255u);
    } else {
      EXPECT_EQ(uploads().size(), before);
      EXPECT_EQ(outbox_names().size(), 257u);
    }
  }
}

// Only 200, 400, 401, 403 and 409 delete the batch. Other 2xx codes, 404, 429, 500 and a 200 whose
// reply is too large all leave both files for a later pass.
TEST_F(Upload, OnlySettlingStatusesDeleteTheBatch) {
  struct Case {
    std::string name;
    test::Reply reply;
    bool deleted;
  };
  // The body is 40000 characters plus two quotes, 40002 bytes, which is over the 32768 bytes of 32
  // KiB. The status is 200, yet the batch is kept.
  test::Reply oversize = json_reply(200, "\"" + std::string(40000, 'x') + "\"");
  const Case cases[] = {
      {"200", json_reply(200, "{}"), true},   {"400", json_reply(400, "{}"), true},
      {"401", json_reply(401, "{}"), true},   {"403", json_reply(403, ""), true},
      {"409", json_reply(409, "{}"), true},   {"201", json_reply(201, "{}"), false},
      {"204", json_reply(204, ""), false},    {"404", json_reply(404, "{}"), false},
      {"429", json_reply(429, "{}"), false},  {"500", json_reply(500, "{}"), false},
      {"reply over 32 KiB", oversize, false},
  };
  for (const Case& c : cases) {
    fs::remove_all(outbox());
    put_event(1, id_of(1));
    put_event(2, id_of(2));
    server_.enqueue("POST", fake::kTelemetryPath, c.reply);
    const std::size_t before = uploads().size();
    upload_telemetry_batch(services());
    // Every case sends the same two-event batch exactly once, so only the reply decides whether
    // the files are deleted.
    ASSERT_EQ(uploads().size(), before + 1) << c.name;
    EXPECT_EQ(outbox_names().size(), c.deleted ? 0u : 2u) << c.name;
  }
}

TEST_F(Upload, ABackendThatIsDownLeavesTheEvents) {
  test::ClosedPort down;
  // Replacing config_ changes the backend base. The approval is stored again for the new base
  // because an approval stored for another base text blocks the pass.
  config_ = test::make_config("http://127.0.0.1:" + std::to_string(down.port()) + "/");
  approve(fake::kDeviceId, false);
  put_event(1, id_of(1));
  upload_telemetry_batch(services());
  EXPECT_EQ(outbox_names().size(), 1u);
}

// connect_to sends backend.test:443 to a port that refuses connections, and fallback_address
// points at the TLS server. The request must still carry backend.test as the TLS server name, so
// the certificate issued for the backend matches.
TEST_F(Upload, TheBatchGoesThroughTheFallbackAddressWhenTheBackendCannotBeReached) {
  test::TestCa ca;
  test::HttpTestServer tls({.tls = ca.issue_backend()});
  tls.route("POST", fake::kTelemetryPath,
            [](const test::RecordedRequest&) { return fake::telemetry_accepted(); });
  test::ClosedPort refused;
  config_ = test::make_config(tls, &ca);
  config_.connect_to = {"backend.test:443:127.0.0.1:" + std::to_string(refused.port())};
  config_.fallback_address = "127.0.0.1:" + std::to_string(tls.port());
  approve(fake::kDeviceId, false);
  put_event(1, id_of(1));

  upload_telemetry_batch(services());

  ASSERT_EQ(tls.requests().size(), 1u);
  EXPECT_EQ(tls.requests().front().tls_server_name, "backend.test");
  EXPECT_TRUE(outbox_names().empty());
}

// One folder with every kind of entry the walk meets: what is sent, what is deleted unsent and
// what stays.
TEST_F(Upload, APassSendsDeletesAndKeepsByTheFileRules) {
  const std::string me = fake::kDeviceId;
  const std::string other = "9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d";
  const auto young = static_cast<std::uint64_t>(kNow) - 1000;
  // Inserts spaces before the closing brace so the JSON stays valid and reaches exactly size
  // bytes. size must not be smaller than the text.
  auto padded = [](std::string text, std::size_t size) {
    text.insert(text.size() - 1, size - text.size(), ' ');  // white space inside the object
    return text;
  };
  // 4096 bytes is accepted and 4097 is deleted, so 4096 is the largest size the pass accepts.
  put("01-exactly-4096.json", padded(envelope(me, "sent-4096", young), 4096));
  put("02-over-4096.json", padded(envelope(me, "big", young), 4097));
  put("03-not-json.json", "not json");
  put("04-missing-key.json", R"({"deviceId":")" + me + R"(","event":{"id":"x"}})");
  put("05-float.json",
      replaced(envelope(me, "float", young), R"("elapsedMs":0)", R"("elapsedMs":5.0)"));
  // 9223372036854775808 is 2^63, one more than the largest signed 64-bit integer.
  put("05-value-beyond-64-bits.json",
      replaced(envelope(me, "huge", young), R"("value":0)", R"("value":9223372036854775808)"));
  put("06-trailing.json", envelope(me, "trailing", young) + "x");
  put("07-empty.json", "");
  // An event exactly kWeekMs old is still sent, one millisecond older is deleted, and a timestamp
  // a day in the future is sent.
  put("08-week-old.json", envelope(me, "sent-week", kNow - kWeekMs));
  put("09-week-and-1ms.json", envelope(me, "old", kNow - kWeekMs - 1));
  put("10-future.json", envelope(me, "sent-future", kNow + 86400000));
  put("11-other-young.json", envelope(other, "other-young", young));
  put("12-other-old.json", envelope(other, "other-old", kNow - kWeekMs - 1));
  put("13-upper.JSON", std::string(5000, 'x'));
  put("14-writer.tmp", std::string(5000, 'x'));
  test::TempDir outside;
  test::write_test_file(outside / "target.json", std::string(5000, 'x'));
  fs::create_symlink(outside / "target.json", outbox() / "15-link.json");
  fs::create_directory(outbox() / "16-folder.json");
  ASSERT_EQ(::mkfifo((outbox() / "17-fifo.json").c_str(), 0600), 0);
  put("18-last.json", envelope(me, "sent-last", young));

  upload_telemetry_batch(services());

  ASSERT_EQ(uploaded_ids().size(), 1u);
  EXPECT_EQ(uploaded_ids()[0],
            (std::vector<std::string>{"sent-4096", "sent-week", "sent-future", "sent-last"}));
  EXPECT_EQ(outbox_names(),
            (std::set<std::string>{"11-other-young.json", "13-upper.JSON", "14-writer.tmp",
                                   "15-link.json", "16-folder.json", "17-fifo.json"}));
  // The link itself stays, and its target outside the outbox is untouched.
  EXPECT_TRUE(fs::exists(outside / "target.json"));
}

// Each case blocks the whole pass. No request is made, the files are unchanged, and no prompting
// credential load happens. The 8-week-old file and the "{" file would otherwise be deleted, so an
// unchanged folder also proves nothing was deleted.
TEST_F(Upload, NothingIsSentOrDeletedWithoutDiagnosticsAndAnApprovedDeviceOfThisBackend) {
  struct Case {
    std::string name;
    std::function<void(Upload&)> arrange;
  };
  const Case cases[] = {
      {"diagnostics off", [](Upload& t) { t.save_diagnostics(false); }},
      {"settings unreadable", [](Upload& t) { t.put_settings("{"); }},
      {"nothing stored", [](Upload& t) { t.forget_device(); }},
      {"keyring unavailable", [](Upload& t) { t.credentials_.fail_loads(true); }},
      {"revoke pending", [](Upload& t) { t.approve(fake::kDeviceId, true); }},
      {"stored for another base text",
       [](Upload& t) {
         std::string base = t.base_text();
         // The approval is stored for a base text one character shorter than the current one.
         t.approve(fake::kDeviceId, false, base.substr(0, base.size() - 1));
       }},
      {"device id that is no UUID", [](Upload& t) { t.approve("../../launcher/news", false); }},
  };
  for (const Case& c : cases) {
    fs::remove_all(outbox());
    // arrange changes the settings, the approval or the credential failures, so each iteration
    // restores the allowing state before applying its own case.
    save_diagnostics(true);
    approve(fake::kDeviceId, false);
    credentials_.fail_loads(false);
    put_event(1, id_of(1));
    put("2-old.json", envelope(fake::kDeviceId, "old", kNow - 8 * kWeekMs));
    put("3-not-json.json", "{");
    const std::set<std::string> before = outbox_names();
    c.arrange(*this);

    upload_telemetry_batch(services());

    EXPECT_TRUE(server_.requests().empty()) << c.name;
    EXPECT_EQ(outbox_names(), before) << c.name;
    EXPECT_EQ(credentials_.prompting_calls(), 0) << c.name;
  }
}

// Ends the worker's loop from its next sleep, once the test sets `stop`.
struct StopWorker {};

// Records the period it is asked for. Once stop is set, it throws StopWorker out of the worker.
// Otherwise it sleeps only 1 ms whatever was asked, so passes follow each other quickly.
class StoppableSleeper final : public Sleeper {
 public:
  void sleep_for(std::chrono::milliseconds period) override {
    asked = period;
    if (stop) throw StopWorker{};
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Atomic because the test thread sets it while the worker thread reads it.
  std::atomic<bool> stop{false};
  std::chrono::milliseconds asked{0};
};

TEST_F(Upload, AFifoNamedLikeAnEventDoesNotStopTheWorker) {
  const fs::path fifo = outbox() / "x.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  put_event(1, id_of(1));
  StoppableSleeper sleeper;
  std::thread worker([&] {
    try {
      telemetry_worker(services(), sleeper, std::chrono::milliseconds(5000));
    } catch (const StopWorker&) {
    }
  });
  // The first pass sends the event although the FIFO sorts after it in the same walk; later
  // passes still run and send what is recorded meanwhile.
  const bool first = test::wait_until([&] { return uploads().size() == 1; });
  // The second event is written only after the first upload, so it can only be sent by a later
  // pass.
  if (first) put_event(2, id_of(2));
  const bool second = first && test::wait_until([&] { return uploads().size() == 2; });
  if (!second) {
    // A reader blocked on the FIFO is let go, so the test ends instead of hanging.
    int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
  sleeper.stop = true;
  worker.join();
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
  // The worker passes its configured 5000 ms period to the sleeper unchanged.
  EXPECT_EQ(sleeper.asked, std::chrono::milliseconds(5000));
  // Both events are deleted after sending, and the FIFO is left in place.
  EXPECT_EQ(outbox_names(), std::set<std::string>{"x.json"});
}

}  // namespace
}  // namespace qm::telemetry
