#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>

#include "common/result.h"

namespace qm::optional_mods {

// The blocking work of the hardware command: {cores, cpu, gpus, versions} (keys sorted), or only
// {gpus: [], versions} when the machine cannot be probed. Never fails. `system_root` is "/" in
// the product.
nlohmann::json mod_hardware_task(const std::filesystem::path& data_root,
                                 const std::filesystem::path& system_root);

// The command body, to be run on the blocking pool: the task's reply, or
// "Ошибка определения оборудования" when the work breaks down.
Result<nlohmann::json> mod_hardware(const std::filesystem::path& data_root,
                                    const std::filesystem::path& system_root);

}  // namespace qm::optional_mods
