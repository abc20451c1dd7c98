/*
 * Wraps another credential store. Each call first counts prompting calls and checks its failure
 * switch under the mutex, then passes on to the inner store with the lock released. A store or
 * removal is logged only after the inner store succeeded.
 */
#include "tests/support/observed_credential_store.h"

#include <cerrno>

namespace qm::test {

OsResult<std::optional<std::string>> ObservedCredentialStore::load(std::string_view target,
                                                                   platform::Prompt prompt) {
  {
    std::lock_guard lock(mutex_);
    if (prompt == platform::Prompt::kAllow) ++prompting_calls_;
    // A load is counted as prompting even when its switch then fails it, so the count includes
    // refused calls.
    if (fail_loads_) return fail(OsError{"secret item read", EACCES, std::string(target)});
  }
  // The lock is not held across the inner call, so a slow inner store does not hold up the
  // switches or the log.
  return inner_.load(target, prompt);
}

OsResult<void> ObservedCredentialStore::store(std::string_view target, std::string_view label,
                                              std::string_view secret) {
  {
    std::lock_guard lock(mutex_);
    if (fail_stores_) return fail(OsError{"secret service store", EACCES, std::string(target)});
  }
  OsResult<void> stored = inner_.store(target, label, secret);
  // A failed inner write leaves no log entry, and a removal is logged with no secret.
  if (stored) {
    std::lock_guard lock(mutex_);
    writes_.push_back({std::string(target), std::string(secret)});
  }
  return stored;
}

OsResult<void> ObservedCredentialStore::remove(std::string_view target, platform::Prompt prompt) {
  {
    std::lock_guard lock(mutex_);
    if (prompt == platform::Prompt::kAllow) ++prompting_calls_;
    if (fail_removals_) return fail(OsError{"secret service delete", EACCES, std::string(target)});
  }
  OsResult<void> removed = inner_.remove(target, prompt);
  if (removed) {
    std::lock_guard lock(mutex_);
    writes_.push_back({std::string(target), std::nullopt});
  }
  return removed;
}

void ObservedCredentialStore::fail_loads(bool on) {
  std::lock_guard lock(mutex_);
  fail_loads_ = on;
}

void ObservedCredentialStore::fail_stores(bool on) {
  std::lock_guard lock(mutex_);
  fail_stores_ = on;
}

void ObservedCredentialStore::fail_removals(bool on) {
  std::lock_guard lock(mutex_);
  fail_removals_ = on;
}

std::vector<ObservedCredentialStore::Write> ObservedCredentialStore::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

int ObservedCredentialStore::prompting_calls() const {
  std::lock_guard lock(mutex_);
  return prompting_calls_;
}

}  // namespace qm::test
