/*
 * Holds the texts the game code returns through fail or sets as a status message, for the game
 * status, the game lock and the launch. Also provides game_failed, which builds the text for a
 * game that ended with an error.
 */
#pragma once

#include <string>
#include <string_view>

// Texts of the game status and the game lock that reach the player or the page.
namespace qm::game::messages {

inline constexpr std::string_view kReadyToLaunch = "Готово к запуску";
// game_status reports this when this process is neither starting nor running a game but the lock
// probe finds the game lock busy.
inline constexpr std::string_view kRunningElsewhere =
    "Minecraft уже запущен из другого окна Launcher";
// open_game_folder returns this when the instance folder cannot be made or is not a directory; it
// returns the next text when the file manager cannot be opened.
inline constexpr std::string_view kGameFolderFailed = "Не удалось открыть папку игры";
// The file manager stands where the original opened Explorer.
inline constexpr std::string_view kFileManagerFailed = "Не удалось открыть проводник";

// spawn_game_lock_owner returns this when its program path cannot be resolved to a real file.
inline constexpr std::string_view kLauncherNotFound = "Не найден Launcher";
// Returned when the lock's handle or the game's process handle is not open, before anything is
// spawned.
inline constexpr std::string_view kLockDuplicateFailed = "Не удалось сохранить instance lock";
// Returned when spawning the lock holder itself fails.
inline constexpr std::string_view kLockHolderFailed = "Не удалось сохранить блокировку игры";

// Preparation and the launch job.
inline constexpr std::string_view kSignInFirst = "Сначала войдите в аккаунт Launcher";
inline constexpr std::string_view kAlreadyBusy = "Игра или обновление уже запущены";
inline constexpr std::string_view kCheckingUpdates = "Проверка обновлений";
inline constexpr std::string_view kPreparing = "Подготовка Minecraft";
inline constexpr std::string_view kUpdaterTaskFailed = "Updater task failed";
inline constexpr std::string_view kCannotMakeQuelmarin = "Не удалось создать Quelmarin";
inline constexpr std::string_view kRunningNoUpdate = "Minecraft запущен; обновление запрещено";
inline constexpr std::string_view kCannotMakeGameFolder = "Не удалось создать папку игры";
inline constexpr std::string_view kAlreadyWorking = "Minecraft уже работает";
inline constexpr std::string_view kAccountChanged = "Аккаунт изменился; запуск отменён";
inline constexpr std::string_view kBadJoinName = "Некорректное имя игрового профиля";

// The launch.
inline constexpr std::string_view kCannotMakeInstallation =
    "Не удалось создать Quelmarin installation";
inline constexpr std::string_view kAlreadyRunning = "Minecraft уже запущен";
inline constexpr std::string_view kCannotLockInstance = "Не удалось заблокировать instance";
inline constexpr std::string_view kManifestUnreadable = "Не удалось прочитать manifest";
inline constexpr std::string_view kBadManifest = "Некорректный manifest";
inline constexpr std::string_view kIncompatibleManifest = "Несовместимый local manifest";
inline constexpr std::string_view kCannotRunJava = "Не удалось запустить Java 21";
inline constexpr std::string_view kJava21Required = "Требуется Java 21";
inline constexpr std::string_view kCannotPrepareNatives = "Не удалось подготовить natives";
inline constexpr std::string_view kCannotOpenLogs = "Не удалось открыть каталог logs";
// expand_launch_placeholders returns this for a leftover placeholder, for "tlauncher" in any
// letter case and for a leading "-javaagent".
inline constexpr std::string_view kThirdPartyMetadata =
    "Unsupported/local third-party launch metadata";
inline constexpr std::string_view kCannotMakeArgumentFile = "Не удалось создать Java argument file";
// quote_argfile_argument returns this for NUL, line feed or carriage return. plan_launch returns
// it for a library path that contains the class-path separator.
inline constexpr std::string_view kBadLaunchArgument = "Некорректный launch argument";
inline constexpr std::string_view kCannotSaveArguments = "Не удалось сохранить launch arguments";
inline constexpr std::string_view kCannotMakeGameLog = "Не удалось создать game log";
inline constexpr std::string_view kAccountSignedOut = "Аккаунт отключён; запуск отменён";
inline constexpr std::string_view kCannotStartMinecraft =
    "Не удалось запустить Minecraft; проверьте Java и logs";
inline constexpr std::string_view kNoGameOutput = "Не удалось открыть вывод игры";
inline constexpr std::string_view kNoLoginChannel = "Не удалось открыть канал входа";
inline constexpr std::string_view kMinecraftStarted = "Minecraft запущен";

// The end of a game.
inline constexpr std::string_view kMinecraftStopped = "Minecraft остановлен";
inline constexpr std::string_view kCannotWatchMinecraft = "Не удалось получить состояние Minecraft";

// "Minecraft завершился с ошибкой ({}). См. game log." with the exit text.
inline std::string game_failed(const std::string& exit_text) {
  // Example: an exit_text of "exit code 1" gives "Minecraft завершился с ошибкой (exit code 1).
  // См. game log."
  return "Minecraft завершился с ошибкой (" + exit_text + "). См. game log.";
}

}  // namespace qm::game::messages
