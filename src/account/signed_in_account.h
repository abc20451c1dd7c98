#pragma once

#include <optional>
#include <string>

namespace qm::account {

// The name of the account the launcher is signed in as, owned by the game runtime. The device
// flow signs in and out through it; the profile commands read it; the account request "login"
// clears it. Each call takes the owner's lock only for itself, never across a request.
class SignedInAccount {
 public:
  virtual ~SignedInAccount() = default;
  virtual std::optional<std::string> current() const = 0;
  virtual void sign_in(const std::string& name) = 0;
  virtual void clear() = 0;
};

}  // namespace qm::account
