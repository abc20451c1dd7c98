#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "telemetry/launch_attempt.h"
#include "telemetry/services.h"

namespace qm::telemetry {

// Whether the feedback survey is due now.
struct SurveyState {
  bool available = false;
};

// {"available":...}
std::string serialize_survey_state(const SurveyState& state);

// The attempt of this run's last long game session when a survey is due for it: diagnostics on,
// the same device still approved, and the last answer (the stamp "telemetry-survey-at" in the data
// root) at least 7 days old. Any failure on the way counts as "not due".
std::optional<LaunchAttempt> survey_candidate(const TelemetryServices& services);

// Never fails and changes nothing.
SurveyState telemetry_survey(const TelemetryServices& services);

// Records the answers ("SKIP" for none) as events of the due attempt, empties the long-session
// slot and renews the stamp; does nothing when no survey is due. Fails "Некорректный ответ" for a
// code outside its question's set, before looking at anything else.
Result<void> telemetry_feedback(const TelemetryServices& services, std::string_view reason,
                                std::string_view interest);

}  // namespace qm::telemetry
