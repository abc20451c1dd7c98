#pragma once

#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "account/backend_reply.h"
#include "account/signed_in_account.h"
#include "common/config.h"
#include "common/result.h"
#include "common/url.h"
#include "device/fifo_lock.h"
#include "device/stored_device.h"
#include "platform/credential_store.h"

namespace qm::device {

enum class DeviceOperation { kBegin, kPoll, kRestore, kLogout, kCancel };

// The page's argument "operation": the name, or {"name": null}.
Result<DeviceOperation> read_device_operation(const nlohmann::json& value);

// A device that "begin" registered and the backend has not approved yet. It lives only in memory.
struct PendingDevice {
  StoredDevice new_device;
  std::string polling_token;
};

// The sign-in state of the process: the approval in progress, the turn-taking of device
// operations, and the count of operations that supersede earlier ones.
class DeviceRuntime {
 public:
  std::optional<PendingDevice> pending() const;
  void set_pending(std::optional<PendingDevice> device);
  std::optional<PendingDevice> take_pending();
  // Device operations running or waiting for their turn.
  std::uint64_t operations_in_progress() { return operation_lock_.occupancy(); }

 private:
  friend class DeviceOperationRun;

  mutable std::mutex pending_mutex_;
  std::optional<PendingDevice> pending_;

  // One device operation at a time, in the order they arrived, across all their requests.
  FifoLock operation_lock_;

  // Raised when a "begin", "logout" or "cancel" arrives. A "begin", "poll" or "restore" that
  // sees it moved since its own arrival was overtaken by the player and must not sign in.
  // Held while a sign-in is committed, so an arrival falls either before the check or after
  // the sign-in is complete.
  std::mutex generation_mutex_;
  std::uint64_t generation_ = 0;
};

// What a device operation works with.
struct DeviceContext {
  const Config& config;
  platform::CredentialStore& store;
  account::SignedInAccount& signed_in;
  DeviceRuntime& devices;
};

// The command body: checks the backend base, then runs the operation in its turn. "username"
// and "password" are used by "begin" only; an empty text counts as given.
Result<account::BackendReply> device_request(const DeviceContext& context,
                                             DeviceOperation operation,
                                             const std::optional<std::string>& username,
                                             const std::optional<std::string>& password);

}  // namespace qm::device
