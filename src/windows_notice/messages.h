#pragma once

// Texts of the desktop notice shown when a launch job ends.
namespace qm::windows_notice::messages {

inline constexpr char kTitle[] = "QUELMARIN";
inline constexpr char kRunning[] = "Minecraft запущен.";
inline constexpr char kFailed[] = "Не удалось подготовить игру. Откройте Launcher.";
inline constexpr char kReady[] = "Сборка готова к запуску.";

}  // namespace qm::windows_notice::messages
