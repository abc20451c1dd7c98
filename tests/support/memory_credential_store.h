#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/credential_store.h"
#include "tests/support/observed_credential_store.h"

namespace qm::test {

// Secrets in a map, one per target: the store itself, with no switches and no log.
class MapCredentialStore final : public platform::CredentialStore {
 public:
  OsResult<std::optional<std::string>> load(std::string_view target,
                                            platform::Prompt prompt) override;
  OsResult<void> store(std::string_view target, std::string_view label,
                       std::string_view secret) override;
  OsResult<void> remove(std::string_view target, platform::Prompt prompt) override;

  void put(const std::string& target, const std::string& secret);
  std::optional<std::string> get(const std::string& target) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> items_;
};

// A credential store in memory, with switches that make each operation fail and a log of every
// write, for tests that must not depend on a keyring.
class MemoryCredentialStore final : public ObservedCredentialStore {
 public:
  // The base keeps only a reference to `items_`; nothing reaches it before it is constructed.
  MemoryCredentialStore() : ObservedCredentialStore(items_) {}

  // Direct access for tests, bypassing the failure switches and the log.
  void put(const std::string& target, const std::string& secret) { items_.put(target, secret); }
  std::optional<std::string> get(const std::string& target) const { return items_.get(target); }

 private:
  MapCredentialStore items_;
};

}  // namespace qm::test
