#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/os_error.h"

namespace qm::platform {

// Whether a call may ask the desktop to unlock the keyring. Only a flow the player started may
// show that dialog; background and main-thread readers must not, or a locked keyring would pop a
// dialog every few seconds and freeze the window.
enum class Prompt { kAllow, kDeny };

// The operating system's store of secrets, holding at most one secret per target name. A failure
// is an OsError: the step that failed ("secret service connect", "secret service search",
// "secret item read", "secret service store", "secret service delete"), the nearest errno
// (ECONNREFUSED when no store answers, EACCES when an item is locked or the unlock dialog was
// dismissed, EIO when the store refused for another reason) and the target name as its path,
// never the secret. Callers turn it into their own fixed texts.
//
// A locked store, a dismissed unlock dialog or a missing service is always a failure, never
// "nothing stored" or "deleted": a caller that took it for absence would register a new secret
// over one it could not see, or report a removal that did not happen.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // The secret stored under `target`, or none when nothing is stored there.
  virtual OsResult<std::optional<std::string>> load(std::string_view target, Prompt prompt) = 0;

  // Stores `secret` under `target`, replacing what was there. `label` is what a keyring manager
  // shows the user.
  virtual OsResult<void> store(std::string_view target, std::string_view label,
                               std::string_view secret) = 0;

  // Removes what is stored under `target`; success also when nothing was stored.
  virtual OsResult<void> remove(std::string_view target, Prompt prompt) = 0;
};

}  // namespace qm::platform
