#pragma once

#include <filesystem>
#include <string>

#include "common/config.h"
#include "common/result.h"
#include "platform/environment.h"
#include "platform/file_operations.h"
#include "self_update/folder.h"

namespace qm::self_update {

inline constexpr char kReadySwitch[] = "--quelmarin-update-ready=";

// Puts "previous.exe" back over the job's target (through a new sibling that is flushed and
// renamed over it, so the target is always one whole launcher) unless the target still is the
// original, then starts it. Returns the text for "failure.txt": the reason with the restore
// suffix, or the rollback's own failure.
std::string restore_previous_launcher(
    const std::filesystem::path& job_folder, const Job& job, const std::string& reason,
    const platform::Environment& env,
    platform::FileOperations& files = platform::system_file_operations());

// The helper process: checks its job, waits for the old launcher, holds the game lock, runs the
// installer, starts the new launcher and waits for its confirmation, rolling back otherwise. A
// failure is left in "failure.txt" beside the helper's executable.
void run_update_helper(const Config& config, const platform::Environment& env);

}  // namespace qm::self_update
