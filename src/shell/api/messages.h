#pragma once

#include <string_view>

namespace qm::shell::messages {

// The shell's own refusals; the page shows them as they stand. "{name}" is the called name.
inline constexpr std::string_view kCommandNotFoundPrefix = "Command ";
inline constexpr std::string_view kCommandNotFoundSuffix = " not found";
inline constexpr std::string_view kNotAllowedSuffix = " not allowed by ACL";

// The refusal of event.listen and event.unlisten without an event name, and of listening to an
// event that is never pushed: head, the command's name, then one of the tails.
inline constexpr std::string_view kEventArgsHead = "invalid args `event` for command `";
inline constexpr std::string_view kEventArgsTail = "`";
inline constexpr std::string_view kNoSuchEventTail = "`: no such event";

// The answer to a message the bridge cannot read (not JSON, or text the strict reader refuses).
inline constexpr std::string_view kUnreadableMessage = "invalid message";

// The answer of a call whose body broke down (threw, or dropped its responder), so the page's
// promise never hangs.
inline constexpr std::string_view kInternalError = "Внутренняя ошибка";

// Fatal start-up errors of the shell, on the standard error stream.
inline constexpr std::string_view kRunFailed = "error while running QUELMARIN launcher: ";
inline constexpr std::string_view kSetupFailed =
    "Failed to setup app: error encountered during setup hook: ";

}  // namespace qm::shell::messages
