#pragma once

#include <string_view>

// Texts of the profile commands. The Russian ones reach the player; the upper-case codes are
// turned into Russian texts by the page.
namespace qm::profile::messages {

inline constexpr std::string_view kSignInFirst = "Сначала войдите в аккаунт";
inline constexpr std::string_view kProfileUnauthorized = "PROFILE_UNAUTHORIZED";
inline constexpr std::string_view kProfileRefreshFailed = "Не удалось обновить игровой профиль";

inline constexpr std::string_view kInvalidDevice = "INVALID_DEVICE";
inline constexpr std::string_view kUpdateRequired = "UPDATE_REQUIRED";
inline constexpr std::string_view kChangeFailed = "CHANGE_FAILED";

// The reason given for a change of an unknown kind: head, the kind, tail.
inline constexpr std::string_view kUnknownChangeHead = "unknown variant `";
inline constexpr std::string_view kUnknownChangeTail = "`, expected `nickname` or `password`";

// Refusal codes of the backend that reach the page as they are.
inline constexpr const char* kBackendChangeCodes[] = {
    "INVALID_DEVICE",   "NAME_TAKEN",         "NO_CHARACTER",
    "RATE_LIMITED",     "RENAME_COOLDOWN",    "INVALID_NICKNAME",
    "INVALID_PASSWORD", "PASSWORD_UNCHANGED", "INCORRECT_PASSWORD"};

}  // namespace qm::profile::messages
