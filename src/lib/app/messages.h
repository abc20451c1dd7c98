#pragma once

// Texts of the application assembly, the window and tray rules and the community links.
namespace qm::app::messages {

// The answer of a command whose body comes with a later part of the launcher.
inline constexpr char kCommandUnavailable[] = "Команда недоступна в этой сборке";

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

}  // namespace qm::app::messages
