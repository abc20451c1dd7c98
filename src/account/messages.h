#pragma once

#include <string_view>

// Texts of the account requests and the Telegram link. The page maps them to its own Russian
// texts, so they are compared byte for byte.
namespace qm::account {

inline constexpr std::string_view kInvalidBackendEndpoint = "Invalid Backend endpoint";
inline constexpr std::string_view kInvalidRegistrationId = "Invalid registration ID";
inline constexpr std::string_view kMissingCredentials = "Missing credentials";
inline constexpr std::string_view kInvalidPollingToken = "Invalid polling token";
inline constexpr std::string_view kMissingResetUsername = "Missing reset username";
inline constexpr std::string_view kMissingResetProof = "Missing reset proof";
inline constexpr std::string_view kBackendConnectionFailed = "Backend connection failed";
inline constexpr std::string_view kUnexpectedBackendResponse = "Unexpected Backend response";

inline constexpr std::string_view kInvalidTelegramLink = "Invalid Telegram link";
inline constexpr std::string_view kCouldNotOpenTelegram = "Could not open Telegram";

}  // namespace qm::account
