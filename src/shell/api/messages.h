#pragma once

namespace qm::shell {

// The shell's own refusals; the page shows them as they stand. "{name}" is the called name.
inline constexpr char kCommandNotFoundPrefix[] = "Command ";
inline constexpr char kCommandNotFoundSuffix[] = " not found";
inline constexpr char kNotAllowedSuffix[] = " not allowed by ACL";

// The answer to a message the bridge cannot read (not JSON, or text the strict reader refuses).
inline constexpr char kUnreadableMessage[] = "invalid message";

// The answer of a call whose body broke down (threw, or dropped its responder), so the page's
// promise never hangs.
inline constexpr char kInternalError[] = "Внутренняя ошибка";

// Fatal start-up errors of the shell, on the standard error stream.
inline constexpr char kRunFailed[] = "error while running QUELMARIN launcher: ";
inline constexpr char kSetupFailed[] = "Failed to setup app: error encountered during setup hook: ";

}  // namespace qm::shell
