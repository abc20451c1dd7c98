#pragma once

// Texts of the game status and the game lock that reach the player or the page.
namespace qm::game::messages {

inline constexpr char kReadyToLaunch[] = "Готово к запуску";
inline constexpr char kRunningElsewhere[] = "Minecraft уже запущен из другого окна Launcher";
inline constexpr char kGameFolderFailed[] = "Не удалось открыть папку игры";
// The file manager stands where the original opened Explorer.
inline constexpr char kFileManagerFailed[] = "Не удалось открыть проводник";

inline constexpr char kLauncherNotFound[] = "Не найден Launcher";
inline constexpr char kLockDuplicateFailed[] = "Не удалось сохранить instance lock";
inline constexpr char kLockHolderFailed[] = "Не удалось сохранить блокировку игры";

}  // namespace qm::game::messages
