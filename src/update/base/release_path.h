#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace qm::update {

inline constexpr std::string_view kModeManaged = "managed";
inline constexpr std::string_view kModeSeed = "seed";

// The copy of `text` with only the letters A-Z folded to a-z, as the release rules compare names.
std::string ascii_lower(std::string_view text);

// Whether a signed release may name `path` for an entry of `mode` ("managed" or "seed"). A pure
// content rule: it touches no file. Names that are special on any platform the release is shared
// with (device names, trailing dots) stay refused here as well.
bool is_allowed_release_path(std::string_view path, std::string_view mode);

// Whether `relative` is a '/'-separated path of plain names: no empty, "." or ".." component,
// no ":" and no "\". A pure rule: it touches no file.
bool has_managed_shape(std::string_view relative);

// Joins a '/'-separated relative path under the data root, refusing ".", "..", empty components,
// ":" and "\", and any existing prefix (the last component included) that is a symbolic link.
// The answer holds for the moment of the call. The result may name something that does not exist,
// also below a prefix that is a plain file.
Result<std::filesystem::path> resolve_managed_path(const std::filesystem::path& root,
                                                   std::string_view relative);

}  // namespace qm::update
