#pragma once

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "profile/profile_context.h"

namespace qm::profile {

// The command body: the signed-in player's profile document as the backend sent it, with the
// skin picture as a PNG data URI (or null): {"profile": ..., "skinData": ...}. Fails with
// "Сначала войдите в аккаунт", "PROFILE_UNAUTHORIZED" (also when the account or the device
// changed while it ran), "Не удалось обновить игровой профиль", or a text of the layers below.
Result<nlohmann::ordered_json> load_launcher_profile(const ProfileContext& context);

}  // namespace qm::profile
