#pragma once

#include <filesystem>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/config.h"
#include "common/result.h"
#include "platform/file_operations.h"
#include "update/base/status.h"
#include "update/cache/asset_cache.h"
#include "update/release.h"

namespace qm::update {

// What a run needs from outside besides the data root and the channel.
struct UpdateEnvironment {
  const Config& config;  // request knobs of the release client (tests: CA file, routes)
  Sleeper& sleeper = thread_sleeper();
  const Clock& clock = system_clock();
  // Every change the run makes to the disk (tests: fail or kill at the k-th).
  platform::FileOperations& files = platform::system_file_operations();
};

// Brings the game files in line with the signed release; on success the cache proves every file
// the run verified. On failure the status shows "FAILED" with the returned text.
Result<std::unique_ptr<AssetCache>> run_update(const std::filesystem::path& data_root,
                                               const ReleaseChannel& channel,
                                               UpdateStatusHandle& status, bool full_check,
                                               const UpdateEnvironment& environment);

// The pipeline itself; returns the installed release's version.
Result<std::string> update_game_files(const std::filesystem::path& data_root,
                                      const ReleaseChannel& channel, UpdateStatusHandle& status,
                                      AssetCache& cache, const UpdateEnvironment& environment);

// An installed managed entry whose exact path the new release no longer names. (Comparing
// lower-cased paths would keep an old "Foo.jar" beside a new "foo.jar" on Linux for good.)
bool is_obsolete_entry(const Entry& installed, const std::set<std::string>& new_paths);

}  // namespace qm::update
