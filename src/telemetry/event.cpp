/*
 * Converts telemetry events between JSON and structs. `parse_envelope` parses the bytes, reads the
 * envelope's fields through a `RecordReader` with the envelope shape, and hands the nested "event"
 * to `read_event`, which uses the event shape. `event_json` builds the upload form.
 */
#include "telemetry/event.h"

#include "common/json.h"
#include "common/json_record.h"

namespace qm::telemetry {
namespace {

// These are the keys `read_event` reads, in the same spelling as `event_json` writes them.
constexpr std::string_view kEventFields[] = {"id",    "attemptId", "type",         "code",
                                             "value", "elapsedMs", "occurredAtMs", "version"};
constexpr RecordShape kEventShape{"struct Event", kEventFields, true, UnknownKeys::skip};
constexpr std::string_view kEnvelopeFields[] = {"deviceId", "event"};
constexpr RecordShape kEnvelopeShape{"struct Envelope", kEnvelopeFields, true, UnknownKeys::skip};

Result<Event> read_event(const nlohmann::json& value) {
  RecordReader r(value, kEventShape);
  // Fields are read through `r` in declaration order, and `r.finish` turns the event into the
  // returned Result.
  Event event{.id = r.get<std::string>("id"),
              .attempt_id = r.get<std::string>("attemptId"),
              .type = r.get<std::string>("type"),
              .code = r.get<std::string>("code"),
              .value = r.get<std::int64_t>("value"),
              .elapsed_ms = r.get<std::uint64_t>("elapsedMs"),
              .occurred_at_ms = r.get<std::uint64_t>("occurredAtMs"),
              .version = r.get<std::string>("version")};
  return r.finish(std::move(event));
}

}  // namespace

Result<Envelope> parse_envelope(std::string_view bytes) {
  // Returns early with the JSON parse error when the bytes are not JSON.
  QM_TRY_ASSIGN(value, parse_json(bytes));
  RecordReader r(value, kEnvelopeShape);
  Envelope envelope{.device_id = r.get<std::string>("deviceId"),
                    .event = r.get_with("event", read_event)};
  return r.finish(std::move(envelope));
}

nlohmann::json event_json(const Event& event) {
  // `nlohmann::json` keeps object keys in a sorted map, so the output key order does not follow
  // this list.
  return nlohmann::json{{"id", event.id},
                        {"attemptId", event.attempt_id},
                        {"type", event.type},
                        {"code", event.code},
                        {"value", event.value},
                        {"elapsedMs", event.elapsed_ms},
                        {"occurredAtMs", event.occurred_at_ms},
                        {"version", event.version}};
}

}  // namespace qm::telemetry
