#pragma once

// Texts of the profile commands. The Russian ones reach the player; the upper-case codes are
// turned into Russian texts by the page.
namespace qm::profile {

inline constexpr const char* kSignInFirst = "Сначала войдите в аккаунт";
inline constexpr const char* kProfileUnauthorized = "PROFILE_UNAUTHORIZED";
inline constexpr const char* kProfileRefreshFailed = "Не удалось обновить игровой профиль";

inline constexpr const char* kInvalidDevice = "INVALID_DEVICE";
inline constexpr const char* kUpdateRequired = "UPDATE_REQUIRED";
inline constexpr const char* kChangeFailed = "CHANGE_FAILED";

// Refusal codes of the backend that reach the page as they are.
inline constexpr const char* kBackendChangeCodes[] = {
    "INVALID_DEVICE",   "NAME_TAKEN",         "NO_CHARACTER",
    "RATE_LIMITED",     "RENAME_COOLDOWN",    "INVALID_NICKNAME",
    "INVALID_PASSWORD", "PASSWORD_UNCHANGED", "INCORRECT_PASSWORD"};

}  // namespace qm::profile
