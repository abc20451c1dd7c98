#pragma once

#include <filesystem>
#include <functional>

#include "common/result.h"

namespace qm::presence_ipc {

// The player's choice, in "discord-presence.json" in the data root: {"enabled":bool} (or [bool]).
// No file means presence is on.
inline constexpr char kPreferenceFile[] = "discord-presence.json";

// The saved choice; fails with the data root's text, or "Не удалось прочитать настройки Discord"
// when the file exists but cannot be read or is not exactly such a record.
Result<bool> discord_presence_enabled(const Result<std::filesystem::path>& data_root);

// Replaces the file through "discord-presence-{uuid}.next", flushed to the disk before the rename
// so that a power loss leaves the old or the new choice and never an empty file; then calls
// `wake`. Fails with the data root's text or "Не удалось сохранить настройки Discord", leaving
// the old file and waking nobody.
Result<void> save_discord_presence(const Result<std::filesystem::path>& data_root, bool enabled,
                                   const std::function<void()>& wake);

}  // namespace qm::presence_ipc
