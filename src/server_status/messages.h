/*
 * Texts for the server card and the reasons a status lookup failed. ping.cpp passes these
 * std::string_view constants straight to fail, with no text() wrapper as in the self-update
 * messages. kOnline, kOffline and kUnknown name the three states. Each label below says the same
 * state in the player's words.
 */
#pragma once

#include <string_view>

namespace qm::server_status::messages {

// What the server card shows.
inline constexpr std::string_view kOnline = "online";
inline constexpr std::string_view kOffline = "offline";
inline constexpr std::string_view kUnknown = "unknown";
inline constexpr std::string_view kOnlineLabel = "Сервер работает";
inline constexpr std::string_view kOfflineLabel = "Сервер выключен";
inline constexpr std::string_view kUnknownLabel = "Нет связи с сервером";
inline constexpr std::string_view kMessage = "Альфа тестирование";

// Why the status API gave no usable answer; dropped before the next source is asked.
inline constexpr std::string_view kHttpUnavailable = "HTTP unavailable";
inline constexpr std::string_view kHttpsUnavailable = "HTTPS unavailable";
inline constexpr std::string_view kHttpsStatus = "HTTPS status unavailable";
inline constexpr std::string_view kHttpsInterrupted = "HTTPS interrupted";
inline constexpr std::string_view kStatusTooLarge = "Status too large";
inline constexpr std::string_view kInvalidStatus = "Invalid status";
inline constexpr std::string_view kInvalidState = "Invalid state";
inline constexpr std::string_view kInvalidCount = "Invalid count";
inline constexpr std::string_view kInvalidMaximum = "Invalid maximum";

// Why the server-list ping failed; dropped as well.
inline constexpr std::string_view kEndpointNotConfigured = "Endpoint not configured";
// Returned when resolution fails or yields no addresses.
inline constexpr std::string_view kDnsFailed = "DNS failed";
// Returned when no address produced an open socket within its tries.
inline constexpr std::string_view kConnectFailed = "Connect failed";
// Returned when the connect budget is spent before TLS starts.
inline constexpr std::string_view kTimeout = "Timeout";
inline constexpr std::string_view kInvalidTlsName = "Invalid TLS name";
inline constexpr std::string_view kTlsFailed = "TLS failed";
// Returned when writing any framed packet fails.
inline constexpr std::string_view kSendFailed = "Status send failed";
// Returned when a byte of the length prefix cannot be read.
inline constexpr std::string_view kInvalidPacket = "Invalid status packet";
inline constexpr std::string_view kInvalidVarInt = "Invalid VarInt";
// Also covers a declared length of zero, not only one above the frame limit.
inline constexpr std::string_view kPacketTooLarge = "Status packet too large";
// Returned when the packet body cannot be read after its length.
inline constexpr std::string_view kReadFailed = "Status read failed";
inline constexpr std::string_view kInvalidResponse = "Invalid status response";
inline constexpr std::string_view kInvalidJsonLength = "Invalid status JSON length";
inline constexpr std::string_view kInvalidJson = "Invalid status JSON";
inline constexpr std::string_view kInvalidPlayerCount = "Invalid player count";
inline constexpr std::string_view kInvalidPlayerLimit = "Invalid player limit";
// Returned when the echoed payload differs from what was sent.
inline constexpr std::string_view kInvalidPong = "Invalid pong";

}  // namespace qm::server_status::messages
