#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "update/base/status.h"
#include "update/cache/asset_cache.h"
#include "update/release.h"

namespace qm::update {

// One planned change of a managed file; `backup` is absent when the file did not exist.
struct Change {
  std::string path;
  std::optional<std::string> backup;  // ".quelmarin/staging/backup/{n}"
};

// ".quelmarin/journal.json": what a switch is about to do, so that recovery can finish or undo it.
struct Journal {
  std::optional<Envelope> previous;
  Envelope target;
  std::vector<Change> changes;
  bool committed = false;
};

Result<std::string> serialize_journal(const Journal& journal);
Result<Journal> read_journal(std::string_view text);

bool same_envelope(const Envelope& a, const Envelope& b);
std::set<std::string> collect_managed_paths(const Manifest* previous, const Manifest& target);

// Everything one switch needs.
struct InstallPlan {
  const Envelope* target = nullptr;
  const Manifest* target_manifest = nullptr;
  const Envelope* previous = nullptr;  // none before the first install
  std::span<const Entry> fetch;        // staged as "{i}.part"
  std::span<const Entry> obsolete;
  std::filesystem::path staging;
  std::filesystem::path receipt;
};

// Backups, journal, apply, commit, clean-up; on a failed apply the switch is rolled back.
Result<void> install_staged_release(const std::filesystem::path& data_root,
                                    const ReleaseChannel& channel, UpdateStatusHandle& status,
                                    AssetCache& cache, const InstallPlan& plan,
                                    platform::FileOperations& files);

// Finishes a committed switch or undoes an interrupted one; nothing to do without a journal.
Result<void> recover_update(const std::filesystem::path& data_root, const ReleaseChannel& channel,
                            platform::FileOperations& files);

}  // namespace qm::update
