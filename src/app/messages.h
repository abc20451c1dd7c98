#pragma once

#include <string_view>

// Texts of the application assembly, the window and tray rules, the community links and the
// notice at the end of a launch job.
namespace qm::app::messages {

inline constexpr std::string_view kUnknownCommunityLink = "Неизвестная ссылка сообщества";
inline constexpr std::string_view kBrowserFailed = "Не удалось открыть браузер";

inline constexpr std::string_view kTrayId = "launcher-tray";
inline constexpr std::string_view kTrayTooltip = "QUELMARIN Launcher";
inline constexpr std::string_view kOpenItemId = "open-launcher";
inline constexpr std::string_view kOpenItemText = "Открыть Launcher";
inline constexpr std::string_view kExitItemId = "exit-launcher";
inline constexpr std::string_view kExitItemText = "Выход";
inline constexpr std::string_view kMissingTrayIcon = "Missing Launcher tray icon";
inline constexpr std::string_view kWindowNotFound = "window not found";

// The refusal of a command's argument: "invalid args `{key}` for command `{command}`: {reason}";
// a missing one has the reason "command {command} missing required key {key}".
inline constexpr std::string_view kArgsHead = "invalid args `";
inline constexpr std::string_view kArgsCommand = "` for command `";
inline constexpr std::string_view kArgsReason = "`: ";
inline constexpr std::string_view kMissingKeyHead = "command ";
inline constexpr std::string_view kMissingKeyMiddle = " missing required key ";

// Standard error lines.
inline constexpr std::string_view kWindowNotShown = "Launcher window could not be shown";

inline constexpr std::string_view kMainWindow = "main";

// Sent at the end of every launch job with the final game status.
inline constexpr std::string_view kGameJobEvent = "game-job";

// The desktop notice shown when a launch job ends.
inline constexpr std::string_view kNoticeTitle = "QUELMARIN";
inline constexpr std::string_view kNoticeRunning = "Minecraft запущен.";
inline constexpr std::string_view kNoticeFailed = "Не удалось подготовить игру. Откройте Launcher.";
inline constexpr std::string_view kNoticeReady = "Сборка готова к запуску.";

}  // namespace qm::app::messages
