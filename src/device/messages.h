#pragma once

#include <string_view>

// Texts of the device credential, the device requests and the sign-in flow. The English ones go
// to the page, which shows its own texts for them; the Russian ones reach the player.
namespace qm::device::messages {

inline constexpr std::string_view kStorageUnavailable = "Secure credential storage unavailable";
inline constexpr std::string_view kInvalidSecureCredential = "Invalid secure credential";
inline constexpr std::string_view kStorageFailed = "Secure credential storage failed";
inline constexpr std::string_view kInvalidCredentialSize = "Invalid credential size";
inline constexpr std::string_view kRemovalFailed = "Secure credential removal failed";

inline constexpr std::string_view kBackendUnavailable = "Backend unavailable";
inline constexpr std::string_view kInvalidBackendEndpoint = "Invalid Backend endpoint";
inline constexpr std::string_view kInvalidBackendResponse = "Invalid Backend response";

inline constexpr std::string_view kDeviceNotConfirmed = "Сначала подтвердите устройство Launcher";
inline constexpr std::string_view kDeviceNotAuthorized = "Устройство Launcher не авторизовано";

inline constexpr std::string_view kMissingUsername = "Missing username";
inline constexpr std::string_view kMissingPassword = "Missing password";
inline constexpr std::string_view kPreviousRevocationPending = "Previous device revocation pending";
inline constexpr std::string_view kInvalidDeviceResponse = "Invalid device response";
inline constexpr std::string_view kNoPendingDevice = "No pending device request";
inline constexpr std::string_view kDeviceNoLongerTrusted = "Device no longer trusted";
inline constexpr std::string_view kInvalidAccountResponse = "Invalid account response";
inline constexpr std::string_view kLoginCancelled = "Login cancelled";

// What a computer is called when its own name gives no usable label.
inline constexpr std::string_view kDefaultDeviceLabel = "Linux PC";

// The user name the credential is stored under (shown by keyring managers).
inline constexpr std::string_view kCredentialLabel = "QUELMARIN Launcher device";

}  // namespace qm::device::messages
