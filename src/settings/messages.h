#pragma once

#include <string_view>

// Texts of the application core that reach the player or the page.
namespace qm::settings::messages {

// The data root is taken from XDG_DATA_HOME or, failing that, HOME; the text names both.
inline constexpr std::string_view kDataRootMissing = "XDG_DATA_HOME и HOME отсутствуют";

inline constexpr std::string_view kSettingsOpenFailed = "Не удалось открыть настройки";
inline constexpr std::string_view kSettingsReadFailed = "Не удалось прочитать настройки";
inline constexpr std::string_view kInvalidGameParameters = "Недопустимые параметры игры";
inline constexpr std::string_view kSettingsFolderFailed = "Не удалось создать папку настроек";
inline constexpr std::string_view kSettingsSaveFailed = "Не удалось сохранить настройки";
inline constexpr std::string_view kSettingsApplyFailed = "Не удалось применить настройки";
inline constexpr std::string_view kMemoryUnknown = "Не удалось определить RAM компьютера";
// Followed by the largest allowed choice and kMemoryTooLowTail.
inline constexpr std::string_view kMemoryTooLowHead = "Недостаточно памяти: выберите 4–";
inline constexpr std::string_view kMemoryTooLowTail = " ГБ в настройках; оставьте память для Linux";

// Reasons given for an optional-mod name the page sent that is not one; a name outside the list
// is followed by kUnknownModMiddle and the list as "`a`, `b`".
inline constexpr std::string_view kNotAModName = "invalid type: expected an optional mod name";
inline constexpr std::string_view kNotAModList = "invalid type: expected a sequence";
inline constexpr std::string_view kUnknownModHead = "unknown variant `";
inline constexpr std::string_view kUnknownModMiddle = "`, expected one of ";

}  // namespace qm::settings::messages
