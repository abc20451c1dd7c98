#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/os_error.h"

namespace qm::platform {

// What the optional-mods screen needs to know of the machine.
struct HardwareFacts {
  std::string cpu;                     // the processor's model name
  std::optional<std::uint64_t> cores;  // physical cores of the first processor package
  std::vector<std::string> gpus;       // "{vendor} {device}" of every adapter with a driver bound
};

// Reads the facts from the kernel's files under `root` ("/" in the product; tests pass a fixture
// tree): proc/cpuinfo, sys/devices/system/cpu, sys/class/drm, and the PCI name database
// usr/share/misc/pci.ids (or usr/share/hwdata/pci.ids). Fails when no processor name is found;
// the failure is for logs, the caller shows what it knows without the facts.
// The vendor name stays in front of each adapter name: the page matches names such as
// "NVIDIA Corporation AD104 [GeForce RTX 4070]".
OsResult<HardwareFacts> probe_hardware(const std::filesystem::path& root);

}  // namespace qm::platform
