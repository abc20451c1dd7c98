#pragma once

#include <cstdint>
#include <string>

namespace qm::update {

// How the launcher treats a release file.
enum class EntryMode {
  kManaged,  // owned by the launcher and replaced whenever it differs
  kSeed,     // installed when missing, never overwritten
};

// One file of a release.
struct Entry {
  std::string path;  // release path, '/'-separated, relative to the data root
  std::uint64_t size = 0;
  std::string sha256;  // 64 lower-case hex digits
  std::string url;     // download address of the content
  EntryMode mode = EntryMode::kManaged;
};

}  // namespace qm::update
