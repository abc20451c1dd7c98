#pragma once

#include <filesystem>

#include "common/result.h"
#include "platform/environment.h"

namespace qm::game {

// Runs `java -version` and accepts only a Java 21 that says so on its standard error and exits
// with 0: "Не удалось запустить Java 21" when it cannot be started, else "Требуется Java 21".
Result<void> check_java_version(const std::filesystem::path& java,
                                const platform::Environment& env);

}  // namespace qm::game
