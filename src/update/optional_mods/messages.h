/*
 * Russian texts shown to the player by the optional-mod code. There are fixed messages for the
 * parking folder, the mods folder and hardware detection, and builders that splice a jar's file
 * name into a sentence.
 */
#pragma once

#include <string>
#include <string_view>

namespace qm::optional_mods::messages {

inline constexpr std::string_view kCannotMakeParking =
    "Не удалось подготовить папку отключённых модов";
inline constexpr std::string_view kCannotRestoreModsFolder = "Не удалось восстановить папку модов";
inline constexpr std::string_view kHardwareFailed = "Ошибка определения оборудования";

inline std::string cannot_disable(std::string_view jar) {
  return "Не удалось отключить " + std::string(jar) + ". Закройте игру и повторите запуск.";
}
inline std::string cannot_clear_parked(std::string_view jar) {
  return "Не удалось очистить кэш " + std::string(jar);
}
inline std::string cannot_bring_back(std::string_view jar) {
  return "Не удалось вернуть " + std::string(jar) + " для проверки";
}

}  // namespace qm::optional_mods::messages
