#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "account/backend_reply.h"
#include "common/config.h"
#include "device/device_runtime.h"
#include "device/stored_device.h"
#include "platform/credential_store.h"
#include "tests/support/http_test_server.h"
#include "tests/support/observed_credential_store.h"
#include "tests/support/signed_in_cell.h"

namespace qm::test {

// A credential store the device sign-in flow runs over, and what its cases must see of it beyond
// the store's interface.
class FlowStore {
 public:
  virtual ~FlowStore() = default;
  virtual platform::CredentialStore& store() = 0;
  // How many items the store keeps under `target`, counted without the store's own reading (so
  // an item that cannot be read counts too).
  virtual int items(const std::string& target) = 0;
};

// One store the flow's cases run over: a name for the test names, and how to open it.
struct StoreUnderTest {
  std::string name;
  std::function<std::unique_ptr<FlowStore>()> open;
};

// Prints the store's name, which CTest puts into the test names.
void PrintTo(const StoreUnderTest& store, std::ostream* out);

// The device sign-in flow against the loopback backend, over a given credential store: the
// store is observed (writes logged, loads switchable to failing) on its way to the flow.
class DeviceFlowFixture : public testing::Test {
 protected:
  explicit DeviceFlowFixture(std::unique_ptr<FlowStore> store);

  void SetUp() override;

  Result<account::BackendReply> run(device::DeviceOperation operation,
                                    std::optional<std::string> username = std::nullopt,
                                    std::optional<std::string> password = std::nullopt);
  std::future<Result<account::BackendReply>> run_async(device::DeviceOperation operation);

  // Sends the flow to the backend at `base` (a fresh configuration) and clears its target.
  void point_at(const std::string& base);

  device::StoredDevice approved() const;
  std::optional<device::StoredDevice> stored();
  void store(const device::StoredDevice& device);
  // Puts `bytes` under the target as they are, past the observer.
  void put_raw(const std::string& bytes);
  int items() { return flow_store_->items(target_); }
  // Registers a pending device.
  void begin();
  std::size_t requests_to(const std::string& path);

  std::unique_ptr<FlowStore> flow_store_;
  platform::CredentialStore& raw_store_;
  ObservedCredentialStore store_;
  HttpTestServer server_;
  Config config_;
  std::string target_;
  SignedInCell signed_in_;
  device::DeviceRuntime devices_;
  device::DeviceContext context_{config_, store_, signed_in_, devices_};
};

// The flow's cases, each run over every store a test program instantiates them with:
//   INSTANTIATE_TEST_SUITE_P(Store, DeviceFlow, testing::Values(StoreUnderTest{...}));
class DeviceFlow : public DeviceFlowFixture, public testing::WithParamInterface<StoreUnderTest> {
 protected:
  DeviceFlow() : DeviceFlowFixture(GetParam().open()) {}
};

}  // namespace qm::test
