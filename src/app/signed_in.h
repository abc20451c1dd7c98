#pragma once

#include <mutex>

#include "account/signed_in_account.h"
#include "game/runtime.h"

namespace qm::app {

// The signed-in account as the account, device and profile commands see it: the name kept in
// the game runtime, under its own lock.
class RuntimeAccount final : public account::SignedInAccount {
 public:
  explicit RuntimeAccount(game::GameRuntime& runtime) : runtime_(runtime) {}

  std::optional<std::string> current() const override {
    std::lock_guard lock(runtime_.account_mutex);
    return runtime_.signed_in_account;
  }
  void sign_in(const std::string& name) override {
    std::lock_guard lock(runtime_.account_mutex);
    runtime_.signed_in_account = name;
  }
  void clear() override { game::game_logout(runtime_); }

 private:
  game::GameRuntime& runtime_;
};

}  // namespace qm::app
