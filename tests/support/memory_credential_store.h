#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/credential_store.h"

namespace qm::test {

// A credential store in memory, with switches that make each operation fail and a log of every
// write, for tests that must not depend on a keyring.
class MemoryCredentialStore final : public platform::CredentialStore {
 public:
  struct Write {
    std::string target;
    std::optional<std::string> secret;  // none for a removal
  };

  Result<std::optional<std::string>> load(std::string_view target,
                                          platform::Prompt prompt) override;
  Result<void> store(std::string_view target, std::string_view label,
                     std::string_view secret) override;
  Result<void> remove(std::string_view target, platform::Prompt prompt) override;

  // Direct access for tests, bypassing the failure switches and the log.
  void put(const std::string& target, const std::string& secret);
  std::optional<std::string> get(const std::string& target) const;

  void fail_loads(bool on);
  void fail_stores(bool on);
  void fail_removals(bool on);

  std::vector<Write> writes() const;
  // How many loads asked for an unlock dialog to be allowed.
  int prompting_calls() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> items_;
  std::vector<Write> writes_;
  bool fail_loads_ = false;
  bool fail_stores_ = false;
  bool fail_removals_ = false;
  int prompting_calls_ = 0;
};

}  // namespace qm::test
