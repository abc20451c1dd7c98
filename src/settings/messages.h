#pragma once

// Texts of the application core that reach the player or the page.
namespace qm::settings::messages {

// The data root is taken from XDG_DATA_HOME or, failing that, HOME; the text names both.
inline constexpr char kDataRootMissing[] = "XDG_DATA_HOME и HOME отсутствуют";

inline constexpr char kSettingsOpenFailed[] = "Не удалось открыть настройки";
inline constexpr char kSettingsReadFailed[] = "Не удалось прочитать настройки";
inline constexpr char kInvalidGameParameters[] = "Недопустимые параметры игры";
inline constexpr char kSettingsFolderFailed[] = "Не удалось создать папку настроек";
inline constexpr char kSettingsSaveFailed[] = "Не удалось сохранить настройки";
inline constexpr char kSettingsApplyFailed[] = "Не удалось применить настройки";
inline constexpr char kMemoryUnknown[] = "Не удалось определить RAM компьютера";
// Followed by the largest allowed choice and kMemoryTooLowTail.
inline constexpr char kMemoryTooLowHead[] = "Недостаточно памяти: выберите 4–";
inline constexpr char kMemoryTooLowTail[] = " ГБ в настройках; оставьте память для Linux";

}  // namespace qm::settings::messages
