#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/credential_store.h"

namespace qm::test {

// Passes every call on to another credential store, with switches that make each operation fail
// before it reaches that store as it would on a locked keyring (EACCES), and a log of every write
// that went through.
class ObservedCredentialStore : public platform::CredentialStore {
 public:
  struct Write {
    std::string target;
    std::optional<std::string> secret;  // none for a removal
  };

  explicit ObservedCredentialStore(platform::CredentialStore& inner) : inner_(inner) {}

  OsResult<std::optional<std::string>> load(std::string_view target,
                                            platform::Prompt prompt) override;
  OsResult<void> store(std::string_view target, std::string_view label,
                       std::string_view secret) override;
  OsResult<void> remove(std::string_view target, platform::Prompt prompt) override;

  void fail_loads(bool on);
  void fail_stores(bool on);
  void fail_removals(bool on);

  std::vector<Write> writes() const;
  // How many loads and removals asked for an unlock dialog to be allowed.
  int prompting_calls() const;

 private:
  platform::CredentialStore& inner_;
  mutable std::mutex mutex_;
  std::vector<Write> writes_;
  bool fail_loads_ = false;
  bool fail_stores_ = false;
  bool fail_removals_ = false;
  int prompting_calls_ = 0;
};

}  // namespace qm::test
