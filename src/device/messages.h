#pragma once

// Texts of the device credential, the device requests and the sign-in flow. The English ones go
// to the page, which shows its own texts for them; the Russian ones reach the player.
namespace qm::device {

inline constexpr const char* kStorageUnavailable = "Secure credential storage unavailable";
inline constexpr const char* kInvalidSecureCredential = "Invalid secure credential";
inline constexpr const char* kStorageFailed = "Secure credential storage failed";
inline constexpr const char* kInvalidCredentialSize = "Invalid credential size";
inline constexpr const char* kRemovalFailed = "Secure credential removal failed";

inline constexpr const char* kBackendUnavailable = "Backend unavailable";
inline constexpr const char* kInvalidBackendEndpoint = "Invalid Backend endpoint";
inline constexpr const char* kInvalidBackendResponse = "Invalid Backend response";

inline constexpr const char* kDeviceNotConfirmed = "Сначала подтвердите устройство Launcher";
inline constexpr const char* kDeviceNotAuthorized = "Устройство Launcher не авторизовано";

inline constexpr const char* kMissingUsername = "Missing username";
inline constexpr const char* kMissingPassword = "Missing password";
inline constexpr const char* kPreviousRevocationPending = "Previous device revocation pending";
inline constexpr const char* kInvalidDeviceResponse = "Invalid device response";
inline constexpr const char* kNoPendingDevice = "No pending device request";
inline constexpr const char* kDeviceNoLongerTrusted = "Device no longer trusted";
inline constexpr const char* kInvalidAccountResponse = "Invalid account response";
inline constexpr const char* kLoginCancelled = "Login cancelled";

// What a computer is called when its own name gives no usable label.
inline constexpr const char* kDefaultDeviceLabel = "Linux PC";

// The user name the credential is stored under (shown by keyring managers).
inline constexpr const char* kCredentialLabel = "QUELMARIN Launcher device";

}  // namespace qm::device
