#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "account/backend_reply.h"
#include "common/result.h"
#include "common/url.h"
#include "device/device_runtime.h"

namespace qm::device {

// One device operation from its arrival to its end. Constructing it counts the arrival;
// execute() waits for its turn and runs it.
class DeviceOperationRun {
 public:
  DeviceOperationRun(const DeviceContext& context, DeviceOperation operation);

  Result<account::BackendReply> execute(const Url& base, const std::optional<std::string>& username,
                                        const std::optional<std::string>& password);

 private:
  Result<account::BackendReply> begin(const std::optional<std::string>& username,
                                      const std::optional<std::string>& password);
  Result<account::BackendReply> poll();
  Result<account::BackendReply> restore();
  Result<account::BackendReply> logout(bool cancel);

  // Revokes and deletes a credential left from an earlier sign-in before "begin" registers a
  // new device.
  Result<void> retire_stored_device();
  // Stores the device marked as awaiting revocation.
  Result<void> mark_revoke_pending(StoredDevice& device);
  // The stored credential for "begin" and "logout": one that can neither be used nor revoked
  // (unreadable, or not for this base) is deleted and counts as nothing stored.
  Result<std::optional<StoredDevice>> load_usable_or_discard();

  // Runs `commit` when no "begin", "logout" or "cancel" arrived since this operation did;
  // else fails with "Login cancelled".
  Result<void> commit_if_current(const std::function<Result<void>()>& commit);

  Result<account::BackendReply> send(std::string_view method, const std::string& path,
                                     const std::optional<std::string>& bearer,
                                     const std::optional<nlohmann::json>& body);

  const DeviceContext& context_;
  DeviceOperation operation_;
  std::uint64_t arrival_ = 0;
  Url base_;
  std::string base_text_;
  std::string target_;
};

}  // namespace qm::device
