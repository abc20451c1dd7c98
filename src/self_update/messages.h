/*
 * Every self-update text is a std::string_view constant, grouped by the stage that reports it.
 * Callers wrap one with text() and pass it to fail, so an Error carries an owned copy. Several
 * stages share a single text; kNotVerified, for example, covers both a non-newer version and an
 * installer mismatch. Tests compare these texts byte for byte, so the wording cannot change
 * without breaking them.
 */
#pragma once

// Texts of the launcher's self-update as they reach the page, "failure.txt" or the player; compared
// byte for byte by tests. Some are mixed Russian and English on purpose: they are the established
// texts support already knows.

#include <string>
#include <string_view>

namespace qm::self_update {

// A text of this file as the std::string an Error carries.
inline std::string text(std::string_view message) { return std::string(message); }

}  // namespace qm::self_update

namespace qm::self_update::messages {

// The signed update document.
inline constexpr std::string_view kBadSigningKey = "Ошибка ключа подписи";
inline constexpr std::string_view kBadManifestText = "Ошибка manifest";
inline constexpr std::string_view kBadSignatureForm = "Некорректная подпись обновления";
inline constexpr std::string_view kSignatureInvalid =
    "Подпись обновления Launcher не прошла проверку";
inline constexpr std::string_view kBadManifest = "Некорректный manifest Launcher";
inline constexpr std::string_view kBadVersion = "Некорректная версия";
inline constexpr std::string_view kBadCurrentVersion = "Некорректная установленная версия";
inline constexpr std::string_view kUnsafeUpdate = "Небезопасное или устаревшее обновление Launcher";
inline constexpr std::string_view kReceiptDamaged = "Повреждена история обновлений";

// The updater folder and its files.
inline constexpr std::string_view kCannotCreateUpdaterDir = "Не удалось создать каталог обновления";
inline constexpr std::string_view kUnsafePath = "Небезопасный путь обновления";
inline constexpr std::string_view kCannotCreateFile = "Не удалось записать обновление";
inline constexpr std::string_view kCannotSaveFile = "Не удалось сохранить обновление";
inline constexpr std::string_view kCannotFinishFile = "Не удалось завершить запись обновления";
inline constexpr std::string_view kCannotOpenInstaller = "Не удалось открыть installer";
inline constexpr std::string_view kInstallerTooLarge = "Installer слишком большой";
inline constexpr std::string_view kCannotHashInstaller = "Ошибка проверки installer";
inline constexpr std::string_view kCannotReadReceipt = "Не удалось прочитать историю обновлений";
inline constexpr std::string_view kCannotConnect = "Не удалось подключиться к обновлениям";

// The check and the download.
inline constexpr std::string_view kUpdateError = "Ошибка обновления";
// Returned by the install when the runtime is already busy, whether a download is running or an
// earlier install has handed over.
inline constexpr std::string_view kAlreadyRunning = "Обновление уже выполняется";
inline constexpr std::string_view kCheckUnavailable =
    "Проверка обновления недоступна; повторите позже";
inline constexpr std::string_view kCannotReadManifest = "Не удалось прочитать manifest";
inline constexpr std::string_view kManifestTooLarge = "Manifest слишком большой";
inline constexpr std::string_view kCheckFailed = "Ошибка проверки обновления";
inline constexpr std::string_view kCannotScanInstalls = "Не удалось проверить историю установки";
inline constexpr std::string_view kInstallHistoryUnavailable = "История установки недоступна";
inline constexpr std::string_view kInstallHistoryDamaged = "Повреждена история установки";
inline constexpr std::string_view kUpToDate = "Launcher обновлён";
inline constexpr std::string_view kUnfinishedInstall =
    "Прошлая установка не завершилась. Рабочая версия сохранена; доступен ручной повтор.";
inline constexpr std::string_view kUpdateAvailable = "Доступна новая версия Launcher";
inline constexpr std::string_view kDownloaded =
    "Обновление проверено. Закройте Minecraft и установите Launcher.";
inline constexpr std::string_view kCheckFirst = "Сначала проверьте обновление";
inline constexpr std::string_view kCannotPrepare = "Не удалось подготовить обновление";
inline constexpr std::string_view kCannotCreateInstaller = "Не удалось скачать installer";
inline constexpr std::string_view kDownloadFailed = "Не удалось скачать обновление";
inline constexpr std::string_view kDownloadInterrupted =
    "Загрузка прервана; рабочий Launcher сохранён";
inline constexpr std::string_view kCannotSaveInstaller = "Ошибка сохранения installer";
inline constexpr std::string_view kHashMismatch =
    "SHA-256 обновления не совпадает; установка отменена";
inline constexpr std::string_view kCannotPlaceInstaller = "Ошибка подготовки installer";
inline constexpr std::string_view kDownloadError = "Ошибка загрузки";

// The install.
inline constexpr std::string_view kCloseGame = "Сначала закройте Minecraft";
// Returned when no download has filled a job folder in this process.
inline constexpr std::string_view kDownloadFirst = "Сначала скачайте обновление";
// Shared by the install and the ready confirmation when the process cannot name its own
// executable.
inline constexpr std::string_view kLauncherNotFound = "Не найден Launcher";
// Covers a path that is not absolute, has no file name, has a non-UTF-8 name, or is not named
// exactly as the launcher.
inline constexpr std::string_view kUnsafeLauncherPath = "Небезопасный путь установленного Launcher";
// Covers a ".." component, a launcher placed directly in the root folder, or a full path that is
// not valid UTF-8.
inline constexpr std::string_view kUnsafeInstallFolder = "Небезопасный каталог установки";
// Covers a path inside the updater folder or the data root, and also an install folder that is
// missing or cannot be examined.
inline constexpr std::string_view kInstallApart =
    "Launcher должен быть установлен отдельно от игровых данных и updater";
// Returned when the stored envelope file is missing or cannot be read.
inline constexpr std::string_view kNoManifest = "Не найден manifest";
// Returned when the stored envelope can be read but does not parse.
inline constexpr std::string_view kBadStoredManifest = "Некорректный manifest";
// Used for an update whose version equals the running one, and also for an installer whose size or
// SHA-256 differs from the manifest.
inline constexpr std::string_view kNotVerified = "Обновление не прошло проверку";
// Failure to write the backup copy of the running launcher in the job folder.
inline constexpr std::string_view kCannotBackUp = "Не удалось сохранить рабочий Launcher";
// Failure to write the helper copy of the running launcher in the job folder.
inline constexpr std::string_view kCannotPrepareHelper = "Не удалось подготовить helper";
// The text can say the launcher is unchanged because, up to the point of starting the helper, only
// files in the job folder have been written.
inline constexpr std::string_view kCannotStartHelper =
    "Не удалось запустить helper; Launcher не изменён";

// The helper and its rollback.
inline constexpr std::string_view kHelperNotFound = "Не найден helper";
inline constexpr std::string_view kNoHelperFolder = "Нет helper directory";
inline constexpr std::string_view kUnsafeHelper = "Небезопасный helper";
inline constexpr std::string_view kNoJob = "Нет job";
inline constexpr std::string_view kBadJob = "Некорректный job";
inline constexpr std::string_view kHelperFilesChanged = "Проверка helper файлов не прошла";
inline constexpr std::string_view kLauncherStillRunning =
    "Launcher не завершился; установка отменена";
inline constexpr std::string_view kInstallerFailed = "Installer завершился с ошибкой";
inline constexpr std::string_view kNewVersionNotStarted = "Новая версия не запустилась";
inline constexpr std::string_view kNewVersionNotConfirmed = "Новая версия не подтвердила запуск";
inline constexpr std::string_view kCannotWatchNewVersion = "Ошибка запуска";
// Starts with ". " because it is appended directly to the failure reason, with no separator added
// by the caller.
inline constexpr std::string_view kRestoredSuffix =
    ". Восстановлен предыдущий Launcher; данные игры и авторизация не затронуты.";
inline constexpr std::string_view kBackupDamaged =
    "Backup повреждён; требуется ручное восстановление";
inline constexpr std::string_view kCannotRestore =
    "Не удалось восстановить Launcher; backup сохранён";

// The ready confirmation.
inline constexpr std::string_view kBadUpdateState = "Некорректное состояние обновления";
// Returned when the job file is missing or cannot be read.
inline constexpr std::string_view kNoUpdateState = "Нет состояния обновления";
// Returned when the job file is read but does not parse.
inline constexpr std::string_view kBadState = "Некорректное состояние";
// Returned when this executable is not the job's target, or the verified version is not the
// running version.
inline constexpr std::string_view kVersionMismatch = "Версия после установки не совпадает";

}  // namespace qm::self_update::messages
