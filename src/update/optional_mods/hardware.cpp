/*
 * Builds the reply of the hardware command from a probe of the machine and the versions of
 * installed optional mods; mod_hardware wraps the task so that it never throws.
 */
#include "update/optional_mods/hardware.h"

#include <exception>

#include "platform/hardware.h"
#include "update/optional_mods/messages.h"
#include "update/optional_mods/mods.h"

namespace qm::optional_mods {

nlohmann::json mod_hardware_task(const std::filesystem::path& data_root,
                                 const std::filesystem::path& system_root) {
  nlohmann::json reply = nlohmann::json::object();
  if (auto facts = platform::probe_hardware(system_root)) {
    reply["cpu"] = facts->cpu;
    // An unknown core count is sent as JSON null.
    reply["cores"] = facts->cores ? nlohmann::json(*facts->cores) : nlohmann::json(nullptr);
    reply["gpus"] = facts->gpus;
  } else {
    // A failed probe still yields an empty gpus list alongside the versions.
    reply["gpus"] = nlohmann::json::array();
  }
  reply["versions"] = installed_mod_versions(data_root);
  return reply;
}

Result<nlohmann::json> mod_hardware(const std::filesystem::path& data_root,
                                    const std::filesystem::path& system_root) {
  try {
    return mod_hardware_task(data_root, system_root);
  } catch (const std::exception&) {
    return fail(messages::kHardwareFailed);
  }
}

}  // namespace qm::optional_mods
