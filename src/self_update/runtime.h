#pragma once

#include <filesystem>
#include <optional>
#include <utility>

#include "common/guarded.h"
#include "self_update/document.h"

namespace qm::self_update {

// The launcher self-update's in-memory state, shared by its check, download and install
// commands. Made once at start with every field empty; never written to disk. No change under the
// lock can throw, so the lock never guards a half-changed record.
struct Runtime {
  struct Fields {
    // The verified update document of the last successful check, with its manifest.
    std::optional<std::pair<Envelope, Manifest>> last_check;
    // The job folder the last successful download filled.
    std::optional<std::filesystem::path> job_folder;
    // Set while a download runs; an install that handed over keeps it set for good.
    bool busy = false;
  };

  Guarded<Fields> fields;
};

}  // namespace qm::self_update
