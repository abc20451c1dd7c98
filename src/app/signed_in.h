#pragma once

#include "account/signed_in_account.h"
#include "game/runtime.h"

namespace qm::app {

// The signed-in account as the account, device and profile commands see it: the name kept in
// the game runtime, under its own lock.
class RuntimeAccount final : public account::SignedInAccount {
 public:
  explicit RuntimeAccount(game::GameRuntime& runtime) : runtime_(runtime) {}

  std::optional<std::string> current() const override { return runtime_.account(); }
  void sign_in(const std::string& name) override { runtime_.signed_in_account.replace(name); }
  void clear() override { game::game_logout(runtime_); }

 private:
  game::GameRuntime& runtime_;
};

}  // namespace qm::app
