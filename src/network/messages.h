#pragma once

#include <string_view>

namespace qm::network::messages {

// Texts that reach the page or the log; compared byte for byte by tests.
inline constexpr std::string_view kInvalidBackendEndpoint = "Invalid Backend endpoint";
inline constexpr std::string_view kInvalidFallbackAddress = "Invalid fallback address";
// Followed by the name of the Config member that is wrong.
inline constexpr std::string_view kInvalidConfigPrefix = "Invalid configuration: ";

}  // namespace qm::network::messages
