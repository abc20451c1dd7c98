#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/config.h"
#include "common/result.h"
#include "platform/environment.h"
#include "self_update/client.h"
#include "self_update/document.h"
#include "self_update/runtime.h"

namespace qm::self_update {

// Downloads the installer the envelope names into a new job folder and checks its length and
// SHA-256; returns the job folder. Nothing is deleted on failure.
Result<std::filesystem::path> download_installer(const Config& config,
                                                 const platform::Environment& env,
                                                 const Envelope& envelope,
                                                 const std::string& installer_url,
                                                 const std::string& sha256, std::uint64_t size,
                                                 BuildUpdateClient build_client);

// The command `launcher_update_download`; a blocking body, run on the pool. Replies the text
// "Обновление проверено. Закройте Minecraft и установите Launcher.".
Result<std::string> launcher_update_download(Runtime& runtime, const Config& config,
                                             const platform::Environment& env,
                                             BuildUpdateClient build_client = &UpdateClient::build);

}  // namespace qm::self_update
