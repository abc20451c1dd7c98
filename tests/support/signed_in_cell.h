#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "account/signed_in_account.h"

namespace qm::test {

// The signed-in account name behind a mutex, as the game runtime keeps it.
class SignedInCell final : public account::SignedInAccount {
 public:
  std::optional<std::string> current() const override {
    std::lock_guard lock(mutex_);
    return name_;
  }
  void sign_in(const std::string& name) override {
    std::lock_guard lock(mutex_);
    name_ = name;
  }
  void clear() override {
    std::lock_guard lock(mutex_);
    name_.reset();
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> name_;
};

}  // namespace qm::test
