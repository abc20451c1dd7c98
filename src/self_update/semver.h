#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::self_update {

// A semantic version (SemVer 2.0.0 grammar) with the launcher's total order: core numbers, then
// pre-release as SemVer orders it, then build metadata as a last tie-break, so two versions compare
// equal exactly when their texts are equal.
struct SemVer {
  std::string major, minor, patch;  // decimal digits without leading zeros
  std::vector<std::string> pre;     // pre-release identifiers
  std::vector<std::string> build;   // build metadata identifiers
};

// Nothing before or after the version: no "v", no white space. Each core number fits 64 bits.
std::optional<SemVer> parse_semver(std::string_view text);

// <0, 0 or >0 as `a` ranks below, equal to or above `b`.
int compare(const SemVer& a, const SemVer& b);

}  // namespace qm::self_update
