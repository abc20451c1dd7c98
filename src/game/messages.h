#pragma once

#include <string>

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

// Preparation and the launch job.
inline constexpr char kSignInFirst[] = "Сначала войдите в аккаунт Launcher";
inline constexpr char kAlreadyBusy[] = "Игра или обновление уже запущены";
inline constexpr char kCheckingUpdates[] = "Проверка обновлений";
inline constexpr char kPreparing[] = "Подготовка Minecraft";
inline constexpr char kUpdaterTaskFailed[] = "Updater task failed";
inline constexpr char kCannotMakeQuelmarin[] = "Не удалось создать Quelmarin";
inline constexpr char kRunningNoUpdate[] = "Minecraft запущен; обновление запрещено";
inline constexpr char kCannotMakeGameFolder[] = "Не удалось создать папку игры";
inline constexpr char kAlreadyWorking[] = "Minecraft уже работает";
inline constexpr char kAccountChanged[] = "Аккаунт изменился; запуск отменён";
inline constexpr char kBadJoinName[] = "Некорректное имя игрового профиля";

// The launch.
inline constexpr char kCannotMakeInstallation[] = "Не удалось создать Quelmarin installation";
inline constexpr char kAlreadyRunning[] = "Minecraft уже запущен";
inline constexpr char kCannotLockInstance[] = "Не удалось заблокировать instance";
inline constexpr char kManifestUnreadable[] = "Не удалось прочитать manifest";
inline constexpr char kBadManifest[] = "Некорректный manifest";
inline constexpr char kIncompatibleManifest[] = "Несовместимый local manifest";
inline constexpr char kCannotRunJava[] = "Не удалось запустить Java 21";
inline constexpr char kJava21Required[] = "Требуется Java 21";
inline constexpr char kCannotPrepareNatives[] = "Не удалось подготовить natives";
inline constexpr char kCannotOpenLogs[] = "Не удалось открыть каталог logs";
inline constexpr char kThirdPartyMetadata[] = "Unsupported/local third-party launch metadata";
inline constexpr char kCannotMakeArgumentFile[] = "Не удалось создать Java argument file";
inline constexpr char kBadLaunchArgument[] = "Некорректный launch argument";
inline constexpr char kCannotSaveArguments[] = "Не удалось сохранить launch arguments";
inline constexpr char kCannotMakeGameLog[] = "Не удалось создать game log";
inline constexpr char kAccountSignedOut[] = "Аккаунт отключён; запуск отменён";
inline constexpr char kCannotStartMinecraft[] =
    "Не удалось запустить Minecraft; проверьте Java и logs";
inline constexpr char kNoGameOutput[] = "Не удалось открыть вывод игры";
inline constexpr char kNoLoginChannel[] = "Не удалось открыть канал входа";
inline constexpr char kMinecraftStarted[] = "Minecraft запущен";

// The end of a game.
inline constexpr char kMinecraftStopped[] = "Minecraft остановлен";
inline constexpr char kCannotWatchMinecraft[] = "Не удалось получить состояние Minecraft";

// "Minecraft завершился с ошибкой ({}). См. game log." with the exit text.
inline std::string game_failed(const std::string& exit_text) {
  return "Minecraft завершился с ошибкой (" + exit_text + "). См. game log.";
}

}  // namespace qm::game::messages
