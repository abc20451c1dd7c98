#include "telemetry/survey.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>

#include "device/credential.h"
#include "network/backend.h"
#include "platform/regular_file.h"
#include "settings/settings.h"
#include "telemetry/messages.h"

namespace qm::telemetry {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSkip = "SKIP";
constexpr std::array<std::string_view, 6> kReasons = {"SKIP",  "GOOD",    "LAGS",
                                                      "OTHER", "NO_GOAL", "CONFUSING"};
constexpr std::array<std::string_view, 7> kInterests = {"SKIP",  "CITY",   "RAIL",    "BUILD",
                                                        "TRADE", "SOCIAL", "INDUSTRY"};
constexpr std::uint64_t kSurveyInterval = 604800000;  // 7 days in milliseconds
constexpr char kStampName[] = "telemetry-survey-at";
constexpr std::size_t kStampBound = 64;  // far more than any stamp; a longer file is no stamp

template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N>& codes, std::string_view code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Decimal digits with at most one leading "+", no white space, no overflow; anything else is 0.
std::uint64_t parse_stamp(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return 0;
  }
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

// A stamp that cannot be had counts as 0, so the survey is due. Read without waiting: the
// commands run on the main thread, and something other than a file could sit under the name.
std::uint64_t read_stamp(const fs::path& root) {
  auto text = platform::read_regular_file((root / kStampName).string(), kStampBound);
  return text ? parse_stamp(*text) : 0;
}

// A plain write in place: a crash can leave an empty stamp, which reads as 0 and only makes the
// survey due again. Never through a link, never waiting on something other than a file under the
// name: this runs on the main thread.
void write_stamp(const TelemetryServices& services) {
  Result<fs::path> root = services.context.data_root();
  if (!root) return;
  (void)platform::write_regular_file((*root / kStampName).string(),
                                     std::to_string(now_ms(*services.context.clock)), 0600);
}

}  // namespace

std::string serialize_survey_state(const SurveyState& state) {
  return state.available ? R"({"available":true})" : R"({"available":false})";
}

std::optional<LaunchAttempt> survey_candidate(const TelemetryServices& services) {
  Result<settings::Settings> loaded = settings::load_settings(*services.env);
  if (!loaded || !loaded->diagnostics_enabled) return std::nullopt;
  std::optional<LaunchAttempt> attempt = long_session();
  if (!attempt) return std::nullopt;
  Result<Url> base = network::parse_backend_base(services.config->backend_base);
  if (!base) return std::nullopt;
  auto stored = device::load_device_credential(*services.credentials,
                                               device::device_credential_target(base->serialize()),
                                               platform::Prompt::kDeny);
  if (!stored || !*stored) return std::nullopt;
  // The endpoint is not compared here: the credential is only asked whether the device of the
  // session is still the approved one.
  if ((*stored)->device_id != attempt->device_id || (*stored)->revoke_pending) return std::nullopt;
  Result<fs::path> root = services.context.data_root();
  if (!root) return std::nullopt;
  const std::uint64_t stamp = read_stamp(*root);
  const std::uint64_t now = now_ms(*services.context.clock);
  const std::uint64_t age = now > stamp ? now - stamp : 0;
  if (age < kSurveyInterval) return std::nullopt;
  return attempt;
}

SurveyState telemetry_survey(const TelemetryServices& services) {
  return {survey_candidate(services).has_value()};
}

Result<void> telemetry_feedback(const TelemetryServices& services, std::string_view reason,
                                std::string_view interest) {
  if (!is_one_of(kReasons, reason) || !is_one_of(kInterests, interest)) {
    return fail(messages::kInvalidAnswer);
  }
  std::optional<LaunchAttempt> due = survey_candidate(services);
  if (!due) return {};
  // Emptied before recording: the slot's lock is never held while the outbox is written. A long
  // session that ended meanwhile goes with this answer.
  clear_long_session();
  if (reason != kSkip) record_event(services.context, *due, "SURVEY_REASON", reason, 0);
  if (interest != kSkip) record_event(services.context, *due, "SURVEY_INTEREST", interest, 0);
  write_stamp(services);
  return {};
}

}  // namespace qm::telemetry
