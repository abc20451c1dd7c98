#include <gtest/gtest.h>

#include <future>
#include <string>

#include "device/credential.h"
#include "device/device_request.h"
#include "device/device_runtime.h"
#include "device/messages.h"
#include "platform/secret/libsecret_store.h"
#include "tests/keyring/keyring_helpers.h"
#include "tests/support/fake_backend.h"
#include "tests/support/http_test_server.h"
#include "tests/support/signed_in_cell.h"
#include "tests/support/test_config.h"
#include "tests/support/wait.h"

namespace qm::device {
namespace {

using account::BackendReply;
namespace fake = test::fake_backend;

class KeyringDeviceFlow : public testing::Test {
 protected:
  Result<BackendReply> run(DeviceOperation operation,
                           std::optional<std::string> username = std::nullopt,
                           std::optional<std::string> password = std::nullopt) {
    return device_request(context_, operation, username, password);
  }
  std::optional<StoredDevice> stored() {
    return load_device_credential(store_, target_, platform::Prompt::kDeny).value();
  }

  test::HttpTestServer server_;
  Config config_ = test::make_config(server_);
  std::string target_ = device_credential_target(config_.backend_base);
  platform::LibsecretStore store_;
  test::SignedInCell signed_in_;
  DeviceRuntime devices_;
  DeviceContext context_{config_, store_, signed_in_, devices_};
};

TEST_F(KeyringDeviceFlow, SignsInRestoresAndSignsOut) {
  server_.enqueue("POST", fake::kDevicesPath, fake::registered_device());
  auto begun = run(DeviceOperation::kBegin, "steve", "pw");
  ASSERT_TRUE(begun) << begun.error();
  EXPECT_EQ(*begun,
            (BackendReply{
                201, {{"expiresAt", fake::kExpiresAt}, {"telegramDeepLink", fake::kDeepLink}}}));
  const std::string page_text = begun->body.dump();
  for (const auto& secret : {fake::kDeviceCredential, fake::kDeviceId, fake::kPollingToken}) {
    EXPECT_EQ(page_text.find(secret), std::string::npos);
  }

  server_.enqueue("GET", fake::kDevicePath, fake::approval_state("PENDING"));
  EXPECT_EQ(run(DeviceOperation::kPoll).value(), (BackendReply{200, {{"state", "PENDING"}}}));
  server_.enqueue("GET", fake::kDevicePath, fake::approval_state("TRUSTED"));
  server_.enqueue("POST", fake::kAuthenticatePath, fake::authenticated("steve_01"));
  ASSERT_TRUE(run(DeviceOperation::kPoll));
  const StoredDevice approved{fake::kDeviceId, fake::kDeviceCredential, config_.backend_base,
                              false};
  EXPECT_EQ(stored(), approved);
  EXPECT_EQ(require_trusted_device(store_, config_.backend_base).value(), approved);
  EXPECT_EQ(test::count_items(target_), 1);

  // The next start.
  DeviceRuntime next_start;
  test::SignedInCell next_account;
  DeviceContext next{config_, store_, next_account, next_start};
  server_.enqueue("POST", fake::kAuthenticatePath, fake::authenticated("steve_01"));
  ASSERT_TRUE(device_request(next, DeviceOperation::kRestore, std::nullopt, std::nullopt));
  EXPECT_EQ(next_account.current(), "steve_01");

  server_.enqueue("POST", fake::kRevokePath, test::json_reply(204, ""));
  EXPECT_EQ(device_request(next, DeviceOperation::kLogout, std::nullopt, std::nullopt).value(),
            (BackendReply{200, {{"loggedOut", true}}}));
  EXPECT_EQ(server_.requests().back().path(), fake::kRevokePath);
  EXPECT_FALSE(next_account.current());
  EXPECT_EQ(test::count_items(target_), 0);
}

TEST_F(KeyringDeviceFlow, CancelDuringASlowPoll) {
  server_.enqueue("POST", fake::kDevicesPath, fake::registered_device());
  ASSERT_TRUE(run(DeviceOperation::kBegin, "steve", "pw"));
  auto gate = std::make_shared<test::Gate>();
  auto slow = fake::authenticated("steve_01");
  slow.gate = gate;
  server_.enqueue("GET", fake::kDevicePath, fake::approval_state("TRUSTED"));
  server_.enqueue("POST", fake::kAuthenticatePath, slow);
  server_.enqueue("POST", fake::kRevokePath, test::json_reply(204, ""));

  auto poll = std::async(std::launch::async, [&] { return run(DeviceOperation::kPoll); });
  ASSERT_TRUE(test::wait_until([&] { return server_.request_count() == 3; }));
  auto cancel = std::async(std::launch::async, [&] { return run(DeviceOperation::kCancel); });
  ASSERT_TRUE(test::wait_until([&] { return devices_.operations_in_progress() == 2; }));
  gate->open();

  EXPECT_EQ(poll.get().error(), messages::kLoginCancelled);
  EXPECT_EQ(cancel.get().value(), (BackendReply{200, {{"loggedOut", true}}}));
  EXPECT_FALSE(signed_in_.current());
  EXPECT_EQ(test::count_items(target_), 0);
}

TEST_F(KeyringDeviceFlow, UnreadableItemStaysUntilTheBeginRemovesIt) {
  for (const std::string& raw : {std::string("{\"deviceId\":\0}", 14), std::string(2561, ' ')}) {
    ASSERT_TRUE(store_.store(target_, messages::kCredentialLabel, raw));
    EXPECT_EQ(load_device_credential(store_, target_, platform::Prompt::kDeny).error(),
              messages::kInvalidSecureCredential);
    EXPECT_EQ(test::count_items(target_), 1) << "loading never deletes";
  }
  server_.enqueue("POST", fake::kDevicesPath, fake::registered_device());
  ASSERT_TRUE(run(DeviceOperation::kBegin, "steve", "pw"));
  EXPECT_EQ(test::count_items(target_), 0);
}

// The keyring is locked: nobody may take that for "nothing stored", and readers that run on
// their own never ask for the unlock dialog.
class LockedKeyringDeviceFlow : public KeyringDeviceFlow {
 protected:
  static void SetUpTestSuite() {
    Config config = test::make_config("http://127.0.0.1:1/");
    platform::LibsecretStore store;
    StoredDevice device{fake::kDeviceId, fake::kDeviceCredential, config.backend_base, false};
    ASSERT_TRUE(
        store_device_credential(store, device_credential_target(config.backend_base), device));
    test::watch_prompts();
    test::lock_keyring();
  }
  void SetUp() override {
    config_ = test::make_config("http://127.0.0.1:1/");
    // The requests of the flow still go to the test server.
    config_.connect_to.push_back("127.0.0.1:1:127.0.0.1:" + std::to_string(server_.port()));
    target_ = device_credential_target(config_.backend_base);
  }
};

TEST_F(LockedKeyringDeviceFlow, ReportsTheStoreUnavailableAndDeletesNothing) {
  EXPECT_EQ(require_trusted_device(store_, config_.backend_base).error(),
            messages::kStorageUnavailable);
  EXPECT_EQ(load_device_credential(store_, target_, platform::Prompt::kDeny).error(),
            messages::kStorageUnavailable);
  EXPECT_EQ(test::prompts_seen(), 0) << "background readers never ask to unlock";

  EXPECT_EQ(run(DeviceOperation::kBegin, "steve", "pw").error(), messages::kStorageUnavailable);
  EXPECT_EQ(run(DeviceOperation::kLogout).error(), messages::kStorageUnavailable);
  EXPECT_EQ(run(DeviceOperation::kRestore).error(), messages::kStorageUnavailable);
  EXPECT_EQ(server_.request_count(), 0u) << "no old device skipped, no new one registered";
  EXPECT_EQ(test::count_items(target_), 1);
}

}  // namespace
}  // namespace qm::device
