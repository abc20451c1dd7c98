#pragma once

#include <optional>
#include <string>

#include "profile/profile_context.h"
#include "profile/skin.h"

namespace qm::profile {

// The skin picture of `link`: from the avatar cache when the cached file is a valid skin,
// else downloaded from the skin host and written to the cache. None when neither gives a valid
// picture; nothing of this step is ever reported as a failure.
std::optional<std::string> skin_picture(const ProfileContext& context, const SkinLink& link);

// Downloads a skin picture from exactly `link`, without the backend's fallback address; none on
// any failure, a non-2xx status, more than 131072 bytes or a picture that is no skin.
std::optional<std::string> download_skin(const ProfileContext& context, const SkinLink& link);

}  // namespace qm::profile
