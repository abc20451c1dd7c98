/*
 * User-facing texts: the errors returned by the IPC client and the preference functions, and the
 * strings the activity shows.
 */
#pragma once

#include <string_view>

namespace qm::presence_ipc::messages {

// Failures of the Discord connection; the worker drops them and tries again later.
inline constexpr std::string_view kDiscordUnavailable = "Discord недоступен";
inline constexpr std::string_view kHandshakeRefused = "Discord handshake не подтверждён";
inline constexpr std::string_view kNotConnected = "Discord не подключён";
// Returned when a send or receive try fails or moves nothing, while kIoTimeout is returned when
// the deadline has already passed before a try.
inline constexpr std::string_view kIoFailed = "Discord IPC timeout/disconnect";
inline constexpr std::string_view kIoTimeout = "Discord IPC timeout";
inline constexpr std::string_view kPayload = "Discord payload";
// Used both for a frame too large to write and for an incoming header whose length exceeds
// kMaxPayload.
inline constexpr std::string_view kFrameTooLarge = "Discord frame слишком большой";

// The preference commands.
inline constexpr std::string_view kPreferenceUnreadable = "Не удалось прочитать настройки Discord";
inline constexpr std::string_view kPreferenceNotSaved = "Не удалось сохранить настройки Discord";

// What the activity shows.
inline constexpr std::string_view kInLauncher = "В лаунчере";
inline constexpr std::string_view kUpdating = "Обновляет сборку";
inline constexpr std::string_view kStarting = "Запускает Minecraft";
inline constexpr std::string_view kGameRunning = "Игра запущена";
inline constexpr std::string_view kOnServer = "Играет на сервере QUELMARIN";
// Followed by "online / max" in the activity's state line.
inline constexpr std::string_view kPlayersPrefix = "Онлайн сервера: ";
inline constexpr std::string_view kDefaultState = "QUELMARIN · Альфа-тестирование";
inline constexpr std::string_view kDownloadButton = "Скачать Launcher";

}  // namespace qm::presence_ipc::messages
