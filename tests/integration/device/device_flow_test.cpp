/*
 * Runs the shared DeviceFlow cases over a credential store held in memory.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/device_flow_cases.h"
#include "tests/support/memory_credential_store.h"

namespace qm::test {
namespace {

// The flow's cases over a store in memory.
class MemoryFlowStore final : public FlowStore {
 public:
  platform::CredentialStore& store() override { return store_; }
  // A map holds at most one value per target, so the item count is 0 or 1.
  int items(const std::string& target) override { return store_.get(target) ? 1 : 0; }

 private:
  MapCredentialStore store_;
};

INSTANTIATE_TEST_SUITE_P(Store, DeviceFlow,
                         testing::Values(StoreUnderTest{
                             "memory", [] { return std::make_unique<MemoryFlowStore>(); }}));

}  // namespace
}  // namespace qm::test
