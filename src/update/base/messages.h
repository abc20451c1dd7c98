/*
 * Holds every player-facing text of the game-content update as a named constant, grouped by the
 * stage that reports it, plus five helpers that build a text around a value. The constants are
 * views of string literals, so each stays valid for the whole run and can be stored or returned
 * without a copy. The helpers return std::string because each call builds new text. Shown callers
 * hand these values to fail(), as ReleaseClient::build and resolve_managed_path do.
 */
#pragma once

// Texts of the game-content update as they reach the player. Some are English or mixed on
// purpose: they are the established texts players and support already know.
// "{}" marks where a value is put in (see the helpers at the end).

#include <string>
#include <string_view>

namespace qm::update::messages {

// Signed release documents.
inline constexpr std::string_view kBadManifestText = "Некорректный manifest";
inline constexpr std::string_view kBadReleaseKey = "Некорректный release key";
// Kept apart from kBadSignatureHex below: this text names both the signature and a hash, the next
// names only the signature, so the two cases read differently.
inline constexpr std::string_view kBadSignatureOrHash = "Некорректная подпись/hash";
inline constexpr std::string_view kBadSignatureHex = "Некорректная подпись";
inline constexpr std::string_view kSignatureInvalid = "Подпись manifest недействительна";
inline constexpr std::string_view kBadManifestSchema = "Некорректная схема manifest";
inline constexpr std::string_view kIncompatibleManifest = "Несовместимый manifest";
inline constexpr std::string_view kNotAllowedEntry = "Недопустимый allowlist manifest";
inline constexpr std::string_view kReleaseTooLarge = "Слишком большой release";
inline constexpr std::string_view kBadDownloadUrl = "Некорректный download URL";
inline constexpr std::string_view kNotAllowedDownloadUrl = "Недопустимый download URL";
inline constexpr std::string_view kBadReleaseUrl = "Некорректный release URL";

// Release path rules.
inline constexpr std::string_view kUnsafeUpdatePath = "Небезопасный путь обновления";
// resolve_managed_path returns this when the data root's metadata cannot be read or shows nothing
// there, and the next text when the root itself is a symbolic link.
inline constexpr std::string_view kRootUnavailable = "Instance недоступен";
inline constexpr std::string_view kRootIsLink = "Instance является ссылкой/junction";
// Returned when some existing component below the data root, the last one included, is a symbolic
// link.
inline constexpr std::string_view kLinkInManagedPath = "Ссылка/junction в управляемом пути";
// Returned when reading a component's metadata fails with anything but ENOTDIR, such as a
// permission or I/O error.
inline constexpr std::string_view kCannotCheckPath = "Не удалось проверить путь обновления";

// Pipeline.
inline constexpr std::string_view kReleaseUrlNotHttps = "Release URL должен использовать HTTPS";
inline constexpr std::string_view kCannotPrepareState = "Не удалось подготовить updater state";
// ReleaseClient::build fails with this when either the backend base or the fallback address in the
// configuration does not parse.
inline constexpr std::string_view kHttpUnavailable = "Updater HTTP недоступен";
inline constexpr std::string_view kNoUpdateServer = "Нет связи с сервером обновлений";
inline constexpr std::string_view kManifestTooLarge = "Manifest слишком большой";
inline constexpr std::string_view kManifestCut = "Загрузка manifest прервана";
inline constexpr std::string_view kBadSignedManifest = "Некорректный signed manifest";
inline constexpr std::string_view kReceiptUnavailable = "Installed receipt недоступен";
inline constexpr std::string_view kBadReceipt = "Некорректный installed receipt";
inline constexpr std::string_view kRollbackRefused =
    "Отклонён rollback/изменение immutable release";
inline constexpr std::string_view kCannotClearStaging = "Не удалось очистить updater staging";
inline constexpr std::string_view kCannotPrepareStaging = "Не удалось подготовить staging";
inline constexpr std::string_view kCannotMakeDownloads = "Не удалось создать кэш докачки";
inline constexpr std::string_view kCannotStage = "Не удалось подготовить скачанный файл";
inline constexpr std::string_view kStagedHashMismatch = "Staged hash mismatch";

// Journal, apply and recovery.
inline constexpr std::string_view kManagedPathNotFile = "Управляемый путь не файл";
inline constexpr std::string_view kCannotBackUp = "Не удалось сохранить rollback copy";
inline constexpr std::string_view kCannotMakeReleaseDir =
    "Не удалось подготовить release directory";
inline constexpr std::string_view kCannotReplace = "Не удалось атомарно заменить release-файл";
inline constexpr std::string_view kCannotSeed = "Не удалось создать config seed";
inline constexpr std::string_view kCannotRemoveObsolete = "Не удалось удалить owned obsolete файл";
inline constexpr std::string_view kApplyAndRollbackFailed =
    "Ошибка применения и rollback; запуск заблокирован до recovery";
inline constexpr std::string_view kCannotCommit = "Не удалось зафиксировать update commit";
inline constexpr std::string_view kCannotFinishCommit = "Не удалось завершить update commit";
inline constexpr std::string_view kCannotRemoveStaging = "Не удалось убрать updater staging";
inline constexpr std::string_view kCannotReadJournal = "Не удалось прочитать recovery journal";
inline constexpr std::string_view kBadJournal = "Некорректный recovery journal";
inline constexpr std::string_view kRecoveryNotAllowed = "Недопустимый recovery allowlist";
inline constexpr std::string_view kRecoveryBadBackup = "Недопустимый recovery backup";
inline constexpr std::string_view kRecoveryRemovalFailed = "Recovery removal failed";
inline constexpr std::string_view kRecoveryCopyFailed = "Recovery copy failed";
inline constexpr std::string_view kRecoveryRenameFailed = "Recovery rename failed";
inline constexpr std::string_view kRecoveryReceiptFailed = "Recovery receipt failed";
inline constexpr std::string_view kCannotFinishRecovery = "Не удалось завершить recovery";

// Verification cache.
inline constexpr std::string_view kCannotStatFile = "Не удалось проверить файл";
inline constexpr std::string_view kUnsafeManagedFile = "Небезопасный управляемый файл";
inline constexpr std::string_view kBadFileTime = "Некорректное время файла";
inline constexpr std::string_view kChangedDuringCheck = "Файл изменился во время проверки";
inline constexpr std::string_view kNoInstallRecord = "Нет подтверждения установки";
inline constexpr std::string_view kChangedDuringInstall = "Файл изменился во время установки";
inline constexpr std::string_view kNotInVerifiedRelease =
    "Файл запуска отсутствует в проверенном release";

// Downloads.
inline constexpr std::string_view kParallelDownload = "Параллельная загрузка · до 4 соединений";
inline constexpr std::string_view kCannotMakeEmptyFile = "Не удалось создать пустой файл";
inline constexpr std::string_view kPartUnavailable = "Кэш загрузки недоступен";
inline constexpr std::string_view kCannotResetPart = "Не удалось сбросить повреждённую загрузку";
inline constexpr std::string_view kNoDownloadServer = "Нет связи с сервером загрузки";
inline constexpr std::string_view kBadRange = "Некорректный диапазон загрузки";
inline constexpr std::string_view kWrongLength = "Неверный размер загрузки";
inline constexpr std::string_view kCannotOpenPart = "Не удалось записать кэш загрузки";
inline constexpr std::string_view kConnectionCut = "Соединение прервано; докачка будет продолжена";
inline constexpr std::string_view kIncomplete = "Неполная загрузка; повторное соединение";
inline constexpr std::string_view kTooLong = "Превышен размер загрузки";
inline constexpr std::string_view kWriteFailed = "Ошибка записи загрузки; проверьте место на диске";
inline constexpr std::string_view kCannotSavePart = "Не удалось сохранить загрузку";
// This text already tells the player that the damaged file was removed and to retry, so no helper
// adds a prompt to it.
inline constexpr std::string_view kDownloadHashMismatch =
    "SHA-256 загрузки не совпадает; повреждённый файл удалён. Повторите загрузку.";
inline constexpr std::string_view kCannotDeleteBadPart = "Не удалось удалить повреждённую загрузку";

// The status is printed in plain decimal: manifest_http(503) gives "Manifest: HTTP 503".
inline std::string manifest_http(long status) { return "Manifest: HTTP " + std::to_string(status); }
// Same form as manifest_http with the download server's prefix; download_http(416) ends in "HTTP
// 416".
inline std::string download_http(long status) {
  return "Сервер загрузки: HTTP " + std::to_string(status);
}
// Puts `reason` first, then a period and the retry prompt: download_gave_up(kTooLong) gives
// kTooLong's text followed by ". " and the prompt.
inline std::string download_gave_up(std::string_view reason) {
  return std::string(reason) + ". Нажмите «Повторить»: скачанное сохранено.";
}
// Only the attempt is inserted; the total of three is fixed in the text, so reconnecting(2) shows
// "(2/3)", and nothing here keeps `attempt` within 1 to 3.
inline std::string reconnecting(int attempt) {
  return "Восстановление соединения (" + std::to_string(attempt) + "/3), докачка";
}
// The release path is appended as given, after a colon and a space, without quoting.
inline std::string changed_after_check(std::string_view release_path) {
  return "Файл изменился после проверки: " + std::string(release_path);
}

// Phase messages.
inline constexpr std::string_view kChecking = "Проверка обновлений";
inline constexpr std::string_view kDownloading = "Загрузка файлов";
inline constexpr std::string_view kVerifying = "Проверка SHA-256";
inline constexpr std::string_view kApplying = "Применение обновления";
inline constexpr std::string_view kReady = "Сборка готова";

// The status and file helpers.
inline constexpr std::string_view kNotARegularFile = "Управляемый путь не является обычным файлом";
inline constexpr std::string_view kManagedFileUnreadable = "Не удалось прочитать управляемый файл";
inline constexpr std::string_view kFileCheckFailed = "Ошибка проверки файла";
inline constexpr std::string_view kUnsafeStateTemp = "Небезопасный state temporary file";
inline constexpr std::string_view kStateSaveFailed = "Не удалось сохранить состояние обновления";
inline constexpr std::string_view kStateRenameFailed =
    "Не удалось атомарно сохранить состояние обновления";

}  // namespace qm::update::messages
