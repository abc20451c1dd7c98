/*
 * Tests the launcher's self-update check and download against a fake backend that signs manifests
 * and serves installers over TLS. Each test gets a fresh data folder, under which the updater
 * keeps receipt.json with the last accepted sequence and version, and one job-* folder per
 * download. A check must come first: it verifies the signed manifest against the receipt, advances
 * the receipt and leaves the accepted envelope in the Runtime. The Runtime's fields also carry the
 * busy flag and the current job folder. The download fetches into installer.partial and renames it
 * installer.exe only once it matches.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "self_update/check.h"
#include "self_update/download.h"
#include "self_update/folder.h"
#include "self_update/messages.h"
#include "tests/support/self_update/fake_update_backend.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace qm::self_update {
namespace {

namespace fs = std::filesystem;
namespace msg = messages;
using test::read_test_file;
using test::write_test_file;

// A runnable shell script padded with 300 '#', 317 bytes in all, the figure the size cases below
// build on.
const std::string kInstaller = "#!/bin/sh\nexit 0\n" + std::string(300, '#');

class CheckAndDownload : public ::testing::Test {
 protected:
  // Made canonical so that job folders reported by the code compare equal to paths built here.
  CheckAndDownload() : base_(fs::canonical(temp_.path())) {
    // Only the map environment, not the process one, points the updater at the temp folder, which
    // places it at base_/"QUELMARIN Launcher Updater".
    env_.set("XDG_DATA_HOME", base_.string());
    backend_.serve_installer("0.1.24", kInstaller);
  }

  fs::path updater() { return base_ / "QUELMARIN Launcher Updater"; }
  Result<LauncherUpdateInfo> check() {
    return launcher_update_check(runtime_, backend_.config(), env_);
  }
  Result<std::string> download() {
    return launcher_update_download(runtime_, backend_.config(), env_);
  }
  // None when the updater folder has not been created yet.
  std::vector<fs::path> job_folders() {
    std::vector<fs::path> jobs;
    if (!fs::exists(updater())) return jobs;
    for (const auto& entry : fs::directory_iterator(updater())) {
      if (entry.path().filename().string().starts_with("job-")) jobs.push_back(entry.path());
    }
    return jobs;
  }
  std::string receipt() {
    // An empty string stands for no receipt.
    return fs::exists(updater() / "receipt.json") ? read_test_file(updater() / "receipt.json") : "";
  }

  test::TempDir temp_;
  fs::path base_;
  platform::MapEnvironment env_;
  test::FakeUpdateBackend backend_;
  // Shared by check and download calls; a download uses the envelope the last check accepted.
  Runtime runtime_;
};

TEST_F(CheckAndDownload, NewerVersionIsOfferedDownloadedAndChecked) {
  backend_.publish(backend_.manifest("0.1.24", 6, kInstaller, true));
  const auto info = check();
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(serialize_update_info(*info),
            R"({"available":true,"version":"0.1.24","mandatory":true,"automatic":true,)"
            R"("message":"Доступна новая версия Launcher"})");
  // The receipt advances at the check itself, before any download.
  EXPECT_EQ(receipt(), R"({"sequence":6,"version":"0.1.24"})");

  ASSERT_EQ(download().value(), msg::kDownloaded);
  ASSERT_EQ(job_folders().size(), 1u);
  const fs::path job = job_folders()[0];
  // After a download the runtime remembers its job folder and is no longer busy; the envelope
  // saved beside the installer is the one the check accepted.
  EXPECT_EQ(runtime_.fields.get().job_folder, job);
  EXPECT_FALSE(runtime_.fields.get().busy);
  EXPECT_EQ(read_test_file(job / "installer.exe"), kInstaller);
  EXPECT_FALSE(fs::exists(job / "installer.partial"));
  EXPECT_NE(fs::status(job / "installer.exe").permissions() & fs::perms::owner_exec,
            fs::perms::none);
  EXPECT_EQ(read_test_file(job / "envelope.json"),
            serialize_envelope(runtime_.fields.get().last_check->first).value());
  // The client sends nothing of its own.
  for (const test::RecordedRequest& request : backend_.server().requests()) {
    EXPECT_FALSE(request.header("User-Agent")) << request.target;
    EXPECT_FALSE(request.header("Accept-Encoding")) << request.target;
  }
}

TEST_F(CheckAndDownload, RunningVersionIsUpToDateAndForgetsTheDownload) {
  // A manifest naming 0.1.23, the running version, offers nothing, yet still advances the receipt
  // to sequence 7 and drops the earlier download's job folder.
  backend_.serve_installer("0.1.23", kInstaller);
  backend_.publish(backend_.manifest("0.1.23", 6, kInstaller));
  ASSERT_TRUE(check());
  ASSERT_TRUE(download());
  backend_.publish(backend_.manifest("0.1.23", 7, kInstaller));
  const auto info = check().value();
  EXPECT_FALSE(info.available);
  EXPECT_EQ(info.message, msg::kUpToDate);
  EXPECT_EQ(receipt(), R"({"sequence":7,"version":"0.1.23"})");
  EXPECT_FALSE(runtime_.fields.get().job_folder);
}

TEST_F(CheckAndDownload, AttackTableRefusesAndWritesNothing) {
  // Receipt at sequence 5, version 0.1.23; every refused case must leave it byte for byte as it
  // was.
  write_test_file(updater() / "receipt.json", R"({"sequence":5,"version":"0.1.23"})");
  const std::string good_receipt = receipt();
  const test::TestSigner stranger;
  // Replaces one field of a good manifest and signs it again with the backend's key, so only that
  // field is wrong.
  const auto with = [&](const char* key, nlohmann::json value) {
    nlohmann::json m = backend_.manifest("0.1.24", 6, kInstaller);
    m[key] = std::move(value);
    return backend_.sign(m);
  };
  const std::string tail = "/launcher/versions/0.1.24/QUELMARIN-Launcher-linux-x86_64-setup.run";
  const std::string port = std::to_string(backend_.server().port());
  nlohmann::json good = backend_.manifest("0.1.24", 6, kInstaller);
  std::string bad_signature = backend_.sign(good);
  // Changes the character three from the end, '0' to '1' or anything else to '0', so the text no
  // longer matches its signature.
  bad_signature[bad_signature.size() - 3] =
      bad_signature[bad_signature.size() - 3] == '0' ? '1' : '0';
  nlohmann::json unapproved = good;
  unapproved["approved"] = false;

  struct Case {
    std::string document;
    std::string_view expected;
  };
  // Two signature faults, then documents that verify but are refused: an older version, a
  // pre-release, sequence 4 below the receipt's 5, installer links on another address or name, for
  // another version or platform, with percent-encoded dots or an uppercase scheme, sizes 1 and
  // 536870913, and an unapproved release.
  const std::vector<Case> cases = {
      {bad_signature, msg::kSignatureInvalid},
      {test::sign_envelope(good, stranger), msg::kSignatureInvalid},
      {backend_.sign(backend_.manifest("0.1.22", 6, kInstaller)), msg::kUnsafeUpdate},
      {backend_.sign(backend_.manifest("0.1.23-rc.1", 6, kInstaller)), msg::kUnsafeUpdate},
      {backend_.sign(backend_.manifest("0.1.24", 4, kInstaller)), msg::kUnsafeUpdate},
      {with("installerUrl", "https://127.0.0.2:" + port + tail), msg::kUnsafeUpdate},
      {with("installerUrl", "https://localhost:" + port + tail), msg::kUnsafeUpdate},
      {with("installerUrl", backend_.installer_url("0.1.25")), msg::kUnsafeUpdate},
      {with("installerUrl", "https://127.0.0.1:" + port +
                                "/launcher/versions/0.1.24/QUELMARIN-Launcher-x64-setup.exe"),
       msg::kUnsafeUpdate},
      {with("installerUrl",
            "https://127.0.0.1:" + port +
                "/launcher/versions/0%2E1.24/QUELMARIN-Launcher-linux-x86_64-setup.run"),
       msg::kUnsafeUpdate},
      {with("installerUrl",
            "https://127.0.0.1:" + port +
                "/launcher/versions/0.1.24/QUELMARIN-Launcher-linux-x86_64-setup%2Erun"),
       msg::kUnsafeUpdate},
      {with("installerUrl", "HTTPS://127.0.0.1:" + port + tail), msg::kUnsafeUpdate},
      {with("size", 1), msg::kUnsafeUpdate},
      {with("size", 536870913), msg::kUnsafeUpdate},
      {backend_.sign(unapproved), msg::kUnsafeUpdate},
      {"not json", msg::kBadManifest},
  };
  for (const Case& c : cases) {
    backend_.publish_text(c.document);
    EXPECT_EQ(check().error(), c.expected) << c.document;
    EXPECT_EQ(receipt(), good_receipt);
    // A refused check leaves no accepted envelope behind for a download.
    EXPECT_FALSE(runtime_.fields.get().last_check);
  }
  // The receipt's own version binds as well.
  write_test_file(updater() / "receipt.json", R"({"sequence":5,"version":"0.1.25"})");
  // Sequence 6 is above the receipt's 5, but 0.1.24 is below its 0.1.25, so the check is still
  // refused.
  backend_.publish(backend_.manifest("0.1.24", 6, kInstaller));
  EXPECT_EQ(check().error(), msg::kUnsafeUpdate);
  EXPECT_TRUE(job_folders().empty());
}

TEST_F(CheckAndDownload, InstallerThatDiffersIsRefused) {
  struct Case {
    std::string served;
    std::uint64_t expected_on_disk;
  };
  std::string flipped = kInstaller;
  // Flips one bit of a byte inside the script text, keeping the length at 317.
  flipped[10] ^= 1;
  // Worked sizes: 327 bytes served leave 318 on disk, one past the 317 the manifest names; 316
  // served leave 316; the flipped copy leaves 317.
  const std::vector<Case> cases = {
      {kInstaller + std::string(10, 'x'), kInstaller.size() + 1},
      {kInstaller.substr(0, kInstaller.size() - 1), kInstaller.size() - 1},
      {flipped, kInstaller.size()},
  };
  for (const Case& c : cases) {
    backend_.publish(backend_.manifest("0.1.24", 6, kInstaller));
    ASSERT_TRUE(check());
    backend_.serve_installer("0.1.24", c.served);
    const std::size_t before = job_folders().size();
    EXPECT_EQ(download().error(), msg::kHashMismatch);
    EXPECT_FALSE(runtime_.fields.get().busy);
    EXPECT_FALSE(runtime_.fields.get().job_folder);
    // Every failure leaves its own job folder and earlier ones stay, so the search below looks
    // through all of them.
    ASSERT_EQ(job_folders().size(), before + 1);
    bool found = false;
    for (const fs::path& job : job_folders()) {
      if (fs::exists(job / "installer.partial") &&
          fs::file_size(job / "installer.partial") == c.expected_on_disk) {
        found = true;
      }
      EXPECT_FALSE(fs::exists(job / "installer.exe"));
    }
    EXPECT_TRUE(found);
  }
}

TEST_F(CheckAndDownload, ReplyTable) {
  const std::string document = backend_.sign(backend_.manifest("0.1.24", 6, kInstaller));
  // Spaces pad the signed document to exactly 65536 bytes, still accepted; one byte more is
  // refused as too large.
  std::string padded = document + std::string(65536 - document.size(), ' ');
  backend_.publish_text(padded);
  EXPECT_TRUE(check());
  backend_.publish_text(padded + " ");
  EXPECT_EQ(check().error(), msg::kManifestTooLarge);
  for (int status : {404, 500}) {
    backend_.publish_text(document, status);
    EXPECT_EQ(check().error(), msg::kCheckUnavailable) << status;
  }
  // A redirect is not followed: its body is read as the document.
  backend_.server().enqueue(
      "GET", backend_.document_path(),
      test::text_reply(302, "moved").set_header("Location", backend_.installer_url("0.1.24")));
  // The redirect's body "moved" is not a manifest, and the Location is never requested.
  EXPECT_EQ(check().error(), msg::kBadManifest);
  EXPECT_EQ(backend_.requests_to(backend_.installer_path("0.1.24")), 0u);
  // Cut after the head: a read failure.
  test::Reply cut = test::json_reply(200, document);
  cut.cut_after = 10;
  backend_.server().enqueue("GET", backend_.document_path(), cut);
  EXPECT_EQ(check().error(), msg::kCannotReadManifest);
}

TEST_F(CheckAndDownload, PlainHttpIsNeverAsked) {
  test::HttpTestServer plain;
  Config config = backend_.config();
  // The check refuses a plain HTTP base before connecting, so that server records nothing.
  config.backend_base = plain.base_url();
  EXPECT_EQ(launcher_update_check(runtime_, config, env_).error(), msg::kCheckUnavailable);
  EXPECT_EQ(plain.request_count(), 0u);
}

// Without a client (the HTTP library missing) neither the check nor the download asks anything,
// and both say that the updates cannot be reached.
TEST_F(CheckAndDownload, AClientThatCannotBeBuiltSaysSo) {
  backend_.publish(backend_.manifest("0.1.24", 6, kInstaller));
  // A factory that never builds a client, passed in place of the default one.
  const BuildUpdateClient none = [](const Config&) -> std::optional<UpdateClient> {
    return std::nullopt;
  };
  EXPECT_EQ(launcher_update_check(runtime_, backend_.config(), env_, none).error(),
            msg::kCannotConnect);
  EXPECT_EQ(backend_.server().request_count(), 0u);
  EXPECT_EQ(receipt(), "");

  ASSERT_TRUE(check());
  // A real check then succeeds, so the download can reach its own client step with the failing
  // factory.
  const std::size_t asked = backend_.server().request_count();
  EXPECT_EQ(launcher_update_download(runtime_, backend_.config(), env_, none).error(),
            msg::kCannotConnect);
  EXPECT_EQ(backend_.server().request_count(), asked);
  EXPECT_FALSE(runtime_.fields.get().busy);
  EXPECT_FALSE(runtime_.fields.get().job_folder);
  // The download had begun: its folder and empty partial installer stay, as after any failure.
  ASSERT_EQ(job_folders().size(), 1u);
  EXPECT_EQ(read_test_file(job_folders()[0] / "installer.partial"), "");
}

TEST_F(CheckAndDownload, StateMachine) {
  // A download with no accepted check is refused.
  EXPECT_EQ(download().error(), msg::kCheckFirst);
  backend_.publish(backend_.manifest("0.1.24", 6, kInstaller));
  ASSERT_TRUE(check());

  auto gate = std::make_shared<test::Gate>();
  test::Reply held;
  held.body = kInstaller;
  held.gate = gate;
  // The gated reply holds the installer download open until gate->open(), keeping the runtime
  // busy.
  backend_.server().enqueue("GET", backend_.installer_path("0.1.24"), held);
  Result<std::string> first = fail("not run");
  std::thread downloading([&] { first = download(); });
  // Waits until the installer request reached the server, so the runtime is surely busy for the
  // calls that follow.
  ASSERT_TRUE(test::wait_until(
      [&] { return backend_.requests_to(backend_.installer_path("0.1.24")) == 1; }));
  EXPECT_EQ(download().error(), msg::kAlreadyRunning);
  EXPECT_EQ(check().error(), msg::kAlreadyRunning);
  gate->open();
  downloading.join();
  EXPECT_EQ(first.value(), msg::kDownloaded);
  // Still one installer request: the refused download asked nothing.
  EXPECT_EQ(backend_.requests_to(backend_.installer_path("0.1.24")), 1u);

  // A receipt advanced between the check and the download refuses the older document.
  ASSERT_TRUE(check());
  const std::size_t jobs = job_folders().size();
  // Sequence 9, written after the check, exceeds the accepted document's 6; the download refuses
  // before creating a job folder.
  write_test_file(updater() / "receipt.json", R"({"sequence":9,"version":"0.1.24"})");
  EXPECT_EQ(download().error(), msg::kUnsafeUpdate);
  EXPECT_EQ(job_folders().size(), jobs);
}

TEST_F(CheckAndDownload, UnfinishedInstallOfThisUpdateIsNotRetriedAutomatically) {
  backend_.publish(backend_.manifest("0.1.24", 6, kInstaller));
  ASSERT_TRUE(check());
  ASSERT_TRUE(download());
  const fs::path job = *runtime_.fields.get().job_folder;
  // A job record for this update's own envelope, as if its install had begun and not finished.
  Job record{runtime_.fields.get().last_check->first, "/opt/q/pelvan-server-launcher", 1,
             std::string(64, 'a')};
  write_test_file(job / "job.json", serialize_job(record).value());
  auto info = check().value();
  // The update is still offered, but not automatically.
  EXPECT_FALSE(info.automatic);
  EXPECT_EQ(info.message, msg::kUnfinishedInstall);

  // A ready file naming 0.1.24 marks the install finished, so automatic returns.
  write_test_file(job / "ready", "0.1.24");
  EXPECT_TRUE(check().value().automatic);
  fs::remove(job / "ready");

  // Another update's damaged job fails the whole check.
  write_test_file(updater() / "job-0" / "job.json", "{");
  // Both an unparsable job.json and one of 65537 bytes count as damage.
  EXPECT_EQ(check().error(), msg::kInstallHistoryDamaged);
  write_test_file(updater() / "job-0" / "job.json", std::string(65537, ' '));
  EXPECT_EQ(check().error(), msg::kInstallHistoryDamaged);
  fs::remove_all(updater() / "job-0");
  // Jobs are read in name order and this update's own job ends the scan, so the linked job is
  // named to sort before every "job-{uuid}".
  fs::create_directory_symlink(job, updater() / "job-0");
  // The link to this update's own job folder is met first and refused as an unsafe path.
  EXPECT_EQ(check().error(), msg::kUnsafePath);
}

}  // namespace
}  // namespace qm::self_update
