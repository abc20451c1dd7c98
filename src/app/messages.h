#pragma once

// Texts of the application assembly, the window and tray rules, the community links and the
// notice at the end of a launch job.
namespace qm::app::messages {

inline constexpr char kUnknownCommunityLink[] = "Неизвестная ссылка сообщества";
inline constexpr char kBrowserFailed[] = "Не удалось открыть браузер";

inline constexpr char kTrayId[] = "launcher-tray";
inline constexpr char kTrayTooltip[] = "QUELMARIN Launcher";
inline constexpr char kOpenItemId[] = "open-launcher";
inline constexpr char kOpenItemText[] = "Открыть Launcher";
inline constexpr char kExitItemId[] = "exit-launcher";
inline constexpr char kExitItemText[] = "Выход";
inline constexpr char kMissingTrayIcon[] = "Missing Launcher tray icon";

// Standard error lines.
inline constexpr char kWindowNotShown[] = "Launcher window could not be shown";

inline constexpr char kMainWindow[] = "main";

// Sent at the end of every launch job with the final game status.
inline constexpr char kGameJobEvent[] = "game-job";

// The desktop notice shown when a launch job ends.
inline constexpr char kNoticeTitle[] = "QUELMARIN";
inline constexpr char kNoticeRunning[] = "Minecraft запущен.";
inline constexpr char kNoticeFailed[] = "Не удалось подготовить игру. Откройте Launcher.";
inline constexpr char kNoticeReady[] = "Сборка готова к запуску.";

}  // namespace qm::app::messages
