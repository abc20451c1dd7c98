#pragma once

// Texts of the game-session service and the game's login channel that reach the player.
namespace qm::game_session::messages {

inline constexpr char kOtherAccount[] =
    "Подтверждённое устройство принадлежит другому аккаунту. Войдите заново.";
inline constexpr char kServiceUnavailable[] = "Сервис игрового входа недоступен";
inline constexpr char kBadServiceAddress[] = "Некорректный адрес сервиса";
inline constexpr char kLoginNotAllowed[] =
    "Игровой вход не разрешён. Проверьте авторизацию Launcher и повторите подключение.";
inline constexpr char kBadServiceReply[] = "Некорректный ответ сервиса входа";
inline constexpr char kBadGameProfile[] = "Некорректный игровой профиль";

inline constexpr char kNoLoginRequest[] = "Отсутствует запрос входа";
inline constexpr char kLoginRequestTooLarge[] = "Превышен размер запроса входа";
inline constexpr char kBadLoginRequest[] = "Некорректный запрос входа";
inline constexpr char kWrongServerOrRequest[] = "Неверный игровой сервер или запрос входа";
inline constexpr char kProfileChanged[] = "Игровой профиль изменился; перезапустите игру";
inline constexpr char kBadTicket[] = "Некорректное разрешение входа";
inline constexpr char kLoginChannelClosed[] = "Канал игрового входа закрыт";

}  // namespace qm::game_session::messages
