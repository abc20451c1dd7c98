#pragma once

// Texts of the account requests and the Telegram link. The page maps them to its own Russian
// texts, so they are compared byte for byte.
namespace qm::account {

inline constexpr const char* kInvalidBackendEndpoint = "Invalid Backend endpoint";
inline constexpr const char* kInvalidRegistrationId = "Invalid registration ID";
inline constexpr const char* kMissingCredentials = "Missing credentials";
inline constexpr const char* kInvalidPollingToken = "Invalid polling token";
inline constexpr const char* kMissingResetUsername = "Missing reset username";
inline constexpr const char* kMissingResetProof = "Missing reset proof";
inline constexpr const char* kBackendConnectionFailed = "Backend connection failed";
inline constexpr const char* kUnexpectedBackendResponse = "Unexpected Backend response";

inline constexpr const char* kInvalidTelegramLink = "Invalid Telegram link";
inline constexpr const char* kCouldNotOpenTelegram = "Could not open Telegram";

}  // namespace qm::account
