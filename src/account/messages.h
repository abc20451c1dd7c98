#pragma once

#include <string_view>

// Texts of the account requests and the Telegram link. The page maps them to its own Russian
// texts, so they are compared byte for byte.
namespace qm::account::messages {

inline constexpr std::string_view kInvalidBackendEndpoint = "Invalid Backend endpoint";
inline constexpr std::string_view kInvalidRegistrationId = "Invalid registration ID";
inline constexpr std::string_view kMissingCredentials = "Missing credentials";
inline constexpr std::string_view kInvalidPollingToken = "Invalid polling token";
inline constexpr std::string_view kMissingResetUsername = "Missing reset username";
inline constexpr std::string_view kMissingResetProof = "Missing reset proof";
inline constexpr std::string_view kBackendConnectionFailed = "Backend connection failed";
inline constexpr std::string_view kUnexpectedBackendResponse = "Unexpected Backend response";

// The reason given for a name outside a list of names: head, the name, middle, then the list as
// "`a`, `b`".
inline constexpr std::string_view kUnknownVariantHead = "unknown variant `";
inline constexpr std::string_view kUnknownVariantMiddle = "`, expected one of ";

// The reason given when the page's password-reset argument has the fields of neither form.
inline constexpr std::string_view kNoResetForm =
    "data did not match any variant of untagged enum PasswordReset";

inline constexpr std::string_view kInvalidTelegramLink = "Invalid Telegram link";
inline constexpr std::string_view kCouldNotOpenTelegram = "Could not open Telegram";

}  // namespace qm::account::messages
