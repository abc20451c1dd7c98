/*
 * Keeps the device awaiting approval behind its own mutex, and turns each device request into a
 * DeviceOperationRun that is made before the backend base is even parsed, then runs it against
 * that base.
 */
#include "device/device_runtime.h"

#include "account/unit_enum.h"
#include "device/device_flow.h"
#include "device/messages.h"
#include "network/backend.h"

namespace qm::device {
namespace {

// Listed in the order of DeviceOperation's enumerators, since the index read here is cast straight
// to the enum.
constexpr std::string_view kOperationNames[] = {"begin", "poll", "restore", "logout", "cancel"};

}  // namespace

Result<DeviceOperation> read_device_operation(const nlohmann::json& value) {
  QM_TRY_ASSIGN(index, account::read_unit_enum(value, "enum DeviceOperation", kOperationNames));
  return static_cast<DeviceOperation>(index);
}

std::optional<PendingDevice> DeviceRuntime::pending() const {
  std::lock_guard lock(pending_mutex_);
  return pending_;
}

void DeviceRuntime::set_pending(std::optional<PendingDevice> device) {
  std::lock_guard lock(pending_mutex_);
  pending_ = std::move(device);
}

std::optional<PendingDevice> DeviceRuntime::take_pending() {
  std::lock_guard lock(pending_mutex_);
  // Reads and clears in one hold of the mutex, so of two callers only one can get the device.
  return std::exchange(pending_, std::nullopt);
}

Result<account::BackendReply> device_request(const DeviceContext& context,
                                             DeviceOperation operation,
                                             const std::optional<std::string>& username,
                                             const std::optional<std::string>& password) {
  // The arrival counts before anything else, so an operation still waiting for its turn is
  // already overtaken by a later "cancel".
  DeviceOperationRun run(context, operation);
  auto base = network::parse_backend_base(context.config.backend_base);
  // A bad base fails here without running the operation.
  if (!base) return fail(messages::kInvalidBackendEndpoint);
  return run.execute(*base, username, password);
}

}  // namespace qm::device
