#include "update/download/download.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "common/clock.h"
#include "tests/support/faulty_file_operations.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_config.h"
#include "tests/support/update/test_release.h"

namespace qm::update {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using test::Reply;

constexpr std::size_t kMiB = 1024 * 1024;

std::string object_of(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131) ^ (i >> 12));
  return bytes;
}

// Returns at once, noting each pause with the status message shown while it lasts.
class WatchingSleeper final : public Sleeper {
 public:
  explicit WatchingSleeper(const UpdateStatusHandle& status) : status_(status) {}
  void sleep_for(milliseconds duration) override {
    pauses.push_back({duration, status_.get().message});
  }
  std::vector<std::pair<milliseconds, std::string>> pauses;

 private:
  const UpdateStatusHandle& status_;
};

// One object served by a scriptable loopback server, fetched with download_file into a part.
class DownloadFile : public ::testing::Test {
 protected:
  DownloadFile() {
    server_.route_prefix("GET", "/releases/objects/", [this](const test::RecordedRequest& r) {
      Reply reply = test::range_reply(r, blob_);
      if (script_) script_(reply, ++calls_);
      return reply;
    });
  }
  void serve(std::string content) {
    blob_ = std::make_shared<const std::string>(std::move(content));
    entry_ = {.path = "libraries/x.jar",
              .size = blob_->size(),
              .sha256 = test::sha256_of(*blob_),
              .url = server_.base_url() + "releases/objects/" + test::sha256_of(*blob_)};
  }
  Result<void> download() {
    const Config config = test::make_config(server_);
    auto client = ReleaseClient::build(config, sleeper_);
    network::HttpSession session;
    return download_file(*client, session, entry_, part_, status_, files_);
  }
  std::vector<std::string> ranges() const {
    std::vector<std::string> out;
    for (const auto& request : server_.requests())
      out.push_back(request.header("Range").value_or(""));
    return out;
  }

  test::HttpTestServer server_;
  test::TempDir dir_;
  test::FaultyFileOperations files_;
  fs::path part_ = dir_ / "object.part";
  std::shared_ptr<const std::string> blob_;
  Entry entry_;
  std::function<void(Reply&, int)> script_;
  int calls_ = 0;
  UpdateStatusHandle status_;
  WatchingSleeper sleeper_{status_};
};

struct FaultCase {
  const char* name;
  std::function<void(Reply&)> fault;
  std::string reason;
};

// Every attempt fails the same way: three retries with growing pauses, then the object fails
// with the last attempt's reason, and what arrived stays in the part.
TEST_F(DownloadFile, FourFailedAttemptsInARowEndTheObject) {
  const FaultCase cases[] = {
      {"404", [](Reply& r) { r = test::text_reply(404, "missing"); }, "Сервер загрузки: HTTP 404"},
      {"Content-Range with * as the total",
       [](Reply& r) { r.set_header("Content-Range", "bytes 0-99999/*"); },
       "Некорректный диапазон загрузки"},
      {"wrong Content-Length",
       [](Reply& r) {
         r.announced_length = r.body.size() - 1;
         r.close = true;
       },
       "Неверный размер загрузки"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    const test::HttpTestServer& server = server_;
    const std::size_t before = server.request_count();
    const std::size_t pauses_before = sleeper_.pauses.size();
    serve(object_of(100000));
    script_ = [&](Reply& r, int) { c.fault(r); };

    auto result = download();

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.reason + ". Нажмите «Повторить»: скачанное сохранено.");
    EXPECT_EQ(server.request_count() - before, 4u);
    const std::vector<std::pair<milliseconds, std::string>> pauses(
        sleeper_.pauses.begin() + static_cast<long>(pauses_before), sleeper_.pauses.end());
    EXPECT_EQ(pauses, (std::vector<std::pair<milliseconds, std::string>>{
                          {milliseconds(500), "Восстановление соединения (1/3), докачка"},
                          {milliseconds(1000), "Восстановление соединения (2/3), докачка"},
                          {milliseconds(2000), "Восстановление соединения (3/3), докачка"}}));
    EXPECT_EQ(status_.get().phase, UpdatePhase::kDownloading);
    EXPECT_FALSE(fs::exists(part_) && fs::file_size(part_) > 0);
  }
}

// A success resets the count of failures: a connection that breaks after every 5 MiB still
// brings a 20 MiB object home, the window shrinking and growing around the cuts.
TEST_F(DownloadFile, ConnectionCutEveryFiveMebibytesStillFinishes) {
  const std::string content = object_of(20 * kMiB);
  serve(content);
  script_ = [](Reply& r, int) { r.cut_after = 5 * kMiB; };

  auto result = download();

  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(test::read_test_file(part_), content);
  EXPECT_EQ(ranges(), (std::vector<std::string>{"bytes=0-8388607", "bytes=5242880-9437183",
                                                "bytes=9437184-17825791", "bytes=14680064-18874367",
                                                "bytes=18874368-20971519"}));
  EXPECT_EQ(status_.get().downloaded_bytes, content.size());
}

TEST_F(DownloadFile, WholeBodyToAResumedRequestRewritesThePartFromTheStart) {
  const std::string content = object_of(3 * kMiB);
  serve(content);
  test::write_test_file(part_, content.substr(0, kMiB));
  script_ = [&](Reply& r, int) {
    r = test::text_reply(200, "");
    r.body = test::ReplyBody(blob_, 0, blob_->size());
  };

  auto result = download();

  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(ranges(), std::vector<std::string>{"bytes=1048576-3145727"});
  EXPECT_EQ(test::read_test_file(part_), content);
  EXPECT_EQ(status_.get().downloaded_bytes, content.size());  // the kept MiB counted once
}

TEST_F(DownloadFile, CompletePartCostsNoRequest) {
  const std::string content = object_of(kMiB + 5);
  serve(content);
  test::write_test_file(part_, content);

  ASSERT_TRUE(download());
  EXPECT_EQ(server_.request_count(), 0u);
  EXPECT_EQ(status_.get().downloaded_bytes, content.size());
}

TEST_F(DownloadFile, PartAsLongAsTheObjectWithWrongContentIsFetchedAgainFromZero) {
  const std::string content = object_of(kMiB);
  serve(content);
  test::write_test_file(part_, std::string(kMiB + 10, 'x'));

  ASSERT_TRUE(download());
  EXPECT_EQ(ranges(), std::vector<std::string>{"bytes=0-1048575"});
  EXPECT_EQ(test::read_test_file(part_), content);
}

// A failed write leaves the tracked offset where the last good write ended; the next attempt
// asks for exactly that byte and writes there, so nothing the failed write left can end up
// inside the object.
TEST_F(DownloadFile, FailedWriteResumesAtTheTrackedOffset) {
  const std::string content = object_of(2 * kMiB);
  serve(content);
  // Operation 0 opens the part, 1 writes the first 256 KiB, 2 (the second write) fails.
  files_.arm(2, test::Fault::kFail);

  auto result = download();
  files_.disarm();

  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(ranges(), (std::vector<std::string>{"bytes=0-2097151", "bytes=262144-2097151"}));
  EXPECT_EQ(test::read_test_file(part_), content);
  ASSERT_EQ(sleeper_.pauses.size(), 1u);
  EXPECT_EQ(sleeper_.pauses[0].first, milliseconds(500));
}

}  // namespace
}  // namespace qm::update
