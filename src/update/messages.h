/*
 * Russian texts shown to the player when a managed file cannot be checked or read, or when the
 * update state cannot be saved.
 */
#pragma once

// Texts of the game-content update that reach the player.
namespace qm::update::messages {

inline constexpr char kNotARegularFile[] = "Управляемый путь не является обычным файлом";
inline constexpr char kManagedFileUnreadable[] = "Не удалось прочитать управляемый файл";
inline constexpr char kFileCheckFailed[] = "Ошибка проверки файла";
inline constexpr char kUnsafeStateTemp[] = "Небезопасный state temporary file";
inline constexpr char kStateSaveFailed[] = "Не удалось сохранить состояние обновления";
inline constexpr char kStateRenameFailed[] = "Не удалось атомарно сохранить состояние обновления";

}  // namespace qm::update::messages
