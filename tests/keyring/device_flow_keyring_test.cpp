#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "device/credential.h"
#include "device/device_request.h"
#include "device/messages.h"
#include "platform/secret/libsecret_store.h"
#include "tests/keyring/keyring_helpers.h"
#include "tests/support/device_flow_cases.h"
#include "tests/support/fake_backend.h"
#include "tests/support/test_config.h"

namespace qm::test {
namespace {

using device::DeviceOperation;
namespace fake = fake_backend;

// The flow's cases over the desktop's keyring, through the Secret Service.
class KeyringFlowStore final : public FlowStore {
 public:
  platform::CredentialStore& store() override { return store_; }
  int items(const std::string& target) override { return count_items(target); }

 private:
  platform::LibsecretStore store_;
};

INSTANTIATE_TEST_SUITE_P(Store, DeviceFlow,
                         testing::Values(StoreUnderTest{
                             "keyring", [] { return std::make_unique<KeyringFlowStore>(); }}));

// The keyring is locked: nobody may take that for "nothing stored", and readers that run on
// their own never ask for the unlock dialog.
class LockedKeyringDeviceFlow : public DeviceFlowFixture {
 protected:
  LockedKeyringDeviceFlow() : DeviceFlowFixture(std::make_unique<KeyringFlowStore>()) {}

  static void SetUpTestSuite() {
    Config config = make_config("http://127.0.0.1:1/");
    platform::LibsecretStore store;
    device::StoredDevice device{fake::kDeviceId, fake::kDeviceCredential, config.backend_base,
                                false};
    ASSERT_TRUE(device::store_device_credential(
        store, device::device_credential_target(config.backend_base), device));
    watch_prompts();
    lock_keyring();
  }
  // Nothing is cleared first: the locked item must stay.
  void SetUp() override {
    config_ = make_config("http://127.0.0.1:1/");
    // The requests of the flow still go to the test server.
    config_.connect_to.push_back("127.0.0.1:1:127.0.0.1:" + std::to_string(server_.port()));
    target_ = device::device_credential_target(config_.backend_base);
  }
};

TEST_F(LockedKeyringDeviceFlow, ReportsTheStoreUnavailableAndDeletesNothing) {
  using device::messages::kStorageUnavailable;
  EXPECT_EQ(device::require_trusted_device(store_, config_.backend_base).error(),
            kStorageUnavailable);
  EXPECT_EQ(device::load_device_credential(store_, target_, platform::Prompt::kDeny).error(),
            kStorageUnavailable);
  EXPECT_EQ(prompts_seen(), 0) << "background readers never ask to unlock";

  EXPECT_EQ(run(DeviceOperation::kBegin, "steve", "pw").error(), kStorageUnavailable);
  EXPECT_EQ(run(DeviceOperation::kLogout).error(), kStorageUnavailable);
  EXPECT_EQ(run(DeviceOperation::kRestore).error(), kStorageUnavailable);
  EXPECT_EQ(server_.request_count(), 0u) << "no old device skipped, no new one registered";
  EXPECT_EQ(items(), 1);
}

}  // namespace
}  // namespace qm::test
