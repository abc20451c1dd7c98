#pragma once

#include <string_view>

// Texts of the feedback survey.
namespace qm::telemetry::messages {

inline constexpr std::string_view kInvalidAnswer = "Некорректный ответ";

}  // namespace qm::telemetry::messages
