/*
 * Implements the map-backed store. Each operation takes the one mutex, so tests may call it from
 * several threads, and load, store and remove never report a failure.
 */
#include "tests/support/memory_credential_store.h"

namespace qm::test {

OsResult<std::optional<std::string>> MapCredentialStore::load(std::string_view target,
                                                              platform::Prompt) {
  std::lock_guard lock(mutex_);
  auto found = items_.find(target);
  // A missing target is a successful load of nothing, not an error.
  if (found == items_.end()) return std::optional<std::string>();
  return std::optional<std::string>(found->second);
}

OsResult<void> MapCredentialStore::store(std::string_view target, std::string_view,
                                         std::string_view secret) {
  // The label is dropped, and storing over an existing target replaces its secret through put.
  put(std::string(target), std::string(secret));
  return {};
}

OsResult<void> MapCredentialStore::remove(std::string_view target, platform::Prompt) {
  std::lock_guard lock(mutex_);
  auto found = items_.find(target);
  // Removing a target that was never stored still succeeds.
  if (found != items_.end()) items_.erase(found);
  return {};
}

void MapCredentialStore::put(const std::string& target, const std::string& secret) {
  std::lock_guard lock(mutex_);
  items_.insert_or_assign(target, secret);
}

std::optional<std::string> MapCredentialStore::get(const std::string& target) const {
  std::lock_guard lock(mutex_);
  auto found = items_.find(target);
  if (found == items_.end()) return std::nullopt;
  return found->second;
}

}  // namespace qm::test
