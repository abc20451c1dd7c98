#pragma once

#include <cstddef>
#include <string>

namespace qm::test {

// The first bytes of a PNG of the given size, padded to `total_bytes` (at least the 33 bytes of
// signature and header chunk). Only the header matters to the launcher's skin check.
std::string skin_png(unsigned width, unsigned height, std::size_t total_bytes = 200);

}  // namespace qm::test
