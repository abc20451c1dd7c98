#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/result.h"

namespace qm::telemetry {

// One telemetry event as an outbox file holds it.
struct Event {
  std::string id;
  std::string attempt_id;
  std::string type;
  std::string code;
  std::int64_t value = 0;
  std::uint64_t elapsed_ms = 0;
  std::uint64_t occurred_at_ms = 0;
  std::string version;

  bool operator==(const Event&) const = default;
};

// The content of one outbox file: the device the event belongs to and the event.
struct Envelope {
  std::string device_id;
  Event event;
};

// Reads an outbox file's bytes: one JSON value with both keys and all eight event keys of their
// exact types (other keys are skipped), nothing but white space after it.
Result<Envelope> parse_envelope(std::string_view bytes);

// The event as the upload sends it: its eight keys only, sorted.
nlohmann::json event_json(const Event& event);

}  // namespace qm::telemetry
