/*
 * Player-facing texts returned as errors. The first group comes from the game-session requests:
 * kOtherAccount when the capability's username is not the signed-in account, kLoginNotAllowed on a
 * non-2xx reply, kBadServiceReply on an oversized or unreadable reply, and kBadGameProfile when a
 * capability fails its checks. The second group comes from the login-request handling.
 */
#pragma once

#include <string_view>

// Texts of the game-session service and the game's login channel that reach the player.
namespace qm::game_session::messages {

inline constexpr std::string_view kOtherAccount =
    "Подтверждённое устройство принадлежит другому аккаунту. Войдите заново.";
inline constexpr std::string_view kServiceUnavailable = "Сервис игрового входа недоступен";
inline constexpr std::string_view kBadServiceAddress = "Некорректный адрес сервиса";
inline constexpr std::string_view kLoginNotAllowed =
    "Игровой вход не разрешён. Проверьте авторизацию Launcher и повторите подключение.";
inline constexpr std::string_view kBadServiceReply = "Некорректный ответ сервиса входа";
inline constexpr std::string_view kBadGameProfile = "Некорректный игровой профиль";

// These are met in the order the request is checked: tag, size, JSON and shape, then server and
// identifiers.
inline constexpr std::string_view kNoLoginRequest = "Отсутствует запрос входа";
inline constexpr std::string_view kLoginRequestTooLarge = "Превышен размер запроса входа";
inline constexpr std::string_view kBadLoginRequest = "Некорректный запрос входа";
inline constexpr std::string_view kWrongServerOrRequest =
    "Неверный игровой сервер или запрос входа";
inline constexpr std::string_view kProfileChanged = "Игровой профиль изменился; перезапустите игру";
inline constexpr std::string_view kBadTicket = "Некорректное разрешение входа";
inline constexpr std::string_view kLoginChannelClosed = "Канал игрового входа закрыт";

}  // namespace qm::game_session::messages
