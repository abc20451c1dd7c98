#pragma once

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

namespace qm::self_update {

// The launcher self-update's in-memory state, shared by its check, download and install
// commands. Made once at start with every field empty; never written to disk.
struct Runtime {
  struct Fields {
    // The verified update document of the last successful check.
    std::optional<nlohmann::json> last_check;
    // The job folder the last successful download filled.
    std::optional<std::filesystem::path> job_folder;
    // Set while a download or an install runs; an install keeps it set for good.
    bool busy = false;
  };

  std::mutex mutex;  // guards `fields`
  Fields fields;
};

}  // namespace qm::self_update
