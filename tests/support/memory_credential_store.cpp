#include "tests/support/memory_credential_store.h"

namespace qm::test {

Result<std::optional<std::string>> MemoryCredentialStore::load(std::string_view target,
                                                               platform::Prompt prompt) {
  std::lock_guard lock(mutex_);
  if (prompt == platform::Prompt::kAllow) ++prompting_calls_;
  if (fail_loads_) return fail("memory store: load switched off");
  auto found = items_.find(target);
  if (found == items_.end()) return std::optional<std::string>();
  return std::optional<std::string>(found->second);
}

Result<void> MemoryCredentialStore::store(std::string_view target, std::string_view,
                                          std::string_view secret) {
  std::lock_guard lock(mutex_);
  if (fail_stores_) return fail("memory store: store switched off");
  items_.insert_or_assign(std::string(target), std::string(secret));
  writes_.push_back({std::string(target), std::string(secret)});
  return {};
}

Result<void> MemoryCredentialStore::remove(std::string_view target, platform::Prompt prompt) {
  std::lock_guard lock(mutex_);
  if (prompt == platform::Prompt::kAllow) ++prompting_calls_;
  if (fail_removals_) return fail("memory store: remove switched off");
  auto found = items_.find(target);
  if (found != items_.end()) items_.erase(found);
  writes_.push_back({std::string(target), std::nullopt});
  return {};
}

void MemoryCredentialStore::put(const std::string& target, const std::string& secret) {
  std::lock_guard lock(mutex_);
  items_.insert_or_assign(target, secret);
}

std::optional<std::string> MemoryCredentialStore::get(const std::string& target) const {
  std::lock_guard lock(mutex_);
  auto found = items_.find(target);
  if (found == items_.end()) return std::nullopt;
  return found->second;
}

void MemoryCredentialStore::fail_loads(bool on) {
  std::lock_guard lock(mutex_);
  fail_loads_ = on;
}

void MemoryCredentialStore::fail_stores(bool on) {
  std::lock_guard lock(mutex_);
  fail_stores_ = on;
}

void MemoryCredentialStore::fail_removals(bool on) {
  std::lock_guard lock(mutex_);
  fail_removals_ = on;
}

std::vector<MemoryCredentialStore::Write> MemoryCredentialStore::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

int MemoryCredentialStore::prompting_calls() const {
  std::lock_guard lock(mutex_);
  return prompting_calls_;
}

}  // namespace qm::test
