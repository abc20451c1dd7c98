// The record reader and the strict value readers: a record that reads can be written back and
// read again to the same record, and every integer read holds exactly the number of the text.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/json.h"
#include "common/json_record.h"
#include "common/json_value.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// The optional int16_t field covers a nullable value with a narrow signed range, and the defaulted
// equality lets the round trip compare whole records.
struct Part {
  std::string path;
  std::uint32_t size = 0;
  std::optional<std::int16_t> offset;
  bool operator==(const Part&) const = default;
};

// Mixes unsigned and signed widths from 8 to 64 bits so that each strict integer reader is reached
// through a record; enabled starts true to match the default get_or supplies.
struct Sample {
  std::string name;
  std::uint8_t level = 0;
  std::int64_t delta = 0;
  std::uint64_t total = 0;
  std::optional<std::string> note;
  bool enabled = true;
  std::vector<std::string> tags;
  std::vector<Part> parts;
  bool operator==(const Sample&) const = default;
};

// The key lists handed to each RecordShape; which other keys are refused or skipped depends on the
// shape's UnknownKeys setting.
constexpr std::string_view kPartFields[] = {"path", "size", "offset"};
constexpr std::string_view kSampleFields[] = {"name", "level",   "delta", "total",
                                              "note", "enabled", "tags",  "parts"};

// Every field is requested before finish, which turns the reader's state into either the built
// record or an error.
qm::Result<Part> read_part(const nlohmann::json& value, const qm::RecordShape& shape) {
  qm::RecordReader r(value, shape);
  Part part{.path = r.get<std::string>("path"),
            .size = r.get<std::uint32_t>("size"),
            .offset = r.get<std::optional<std::int16_t>>("offset")};
  return r.finish(std::move(part));
}

qm::Result<Sample> read_sample(const nlohmann::json& value, const qm::RecordShape& shape,
                               const qm::RecordShape& part_shape) {
  qm::RecordReader r(value, shape);
  // Designated initializers are evaluated in declaration order, so fields are read in the order
  // the struct lists them, and parts reads each element through read_part with the nested shape.
  Sample sample{
      .name = r.get<std::string>("name"),
      .level = r.get<std::uint8_t>("level"),
      .delta = r.get<std::int64_t>("delta"),
      .total = r.get<std::uint64_t>("total"),
      .note = r.get<std::optional<std::string>>("note"),
      .enabled = r.get_or<bool>("enabled", true),
      .tags = r.get<std::vector<std::string>>("tags"),
      .parts =
          r.list("parts",
                 [&part_shape](const nlohmann::json& item) { return read_part(item, part_shape); }),
  };
  return r.finish(std::move(sample));
}

// Writes every field, even empty or default ones, so the text read back never depends on a missing
// key; ordered_json keeps the keys in the order they are inserted.
nlohmann::ordered_json write_sample(const Sample& sample) {
  nlohmann::ordered_json out;
  out["name"] = sample.name;
  out["level"] = sample.level;
  out["delta"] = sample.delta;
  out["total"] = sample.total;
  // An empty optional becomes an explicit null rather than an absent key.
  out["note"] = sample.note ? nlohmann::ordered_json(*sample.note) : nullptr;
  out["enabled"] = sample.enabled;
  out["tags"] = sample.tags;
  // Set before the loop so that a sample without parts still writes "parts": [] instead of leaving
  // the key out.
  out["parts"] = nlohmann::ordered_json::array();
  for (const Part& part : sample.parts) {
    nlohmann::ordered_json item;
    item["path"] = part.path;
    item["size"] = part.size;
    item["offset"] = part.offset ? nlohmann::ordered_json(*part.offset) : nullptr;
    out["parts"].push_back(std::move(item));
  }
  return out;
}

// An integer read as T holds the text's number exactly; one refused does not fit T.
template <class T>
void check_integer(const nlohmann::json& value) {
  const qm::Result<T> read = qm::read_integer<T>(value);
  // Unsigned is tested first because is_number_integer is also true for unsigned values, and
  // reading one above INT64_MAX as int64_t would wrap.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    QM_FUZZ_CHECK(read.has_value() == std::in_range<T>(number));
    // in_range and cmp_equal compare across signedness without converting, so 300 read as uint8_t
    // must be refused and -1 read as uint64_t likewise.
    if (read) QM_FUZZ_CHECK(std::cmp_equal(*read, number));
  } else if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    QM_FUZZ_CHECK(read.has_value() == std::in_range<T>(number));
    if (read) QM_FUZZ_CHECK(std::cmp_equal(*read, number));
  } else {
    // Floats such as 3.0, strings, booleans, null and containers are never read as integers.
    QM_FUZZ_CHECK(!read.has_value());
  }
}

void check_integers(const nlohmann::json& value) {
  check_integer<std::uint8_t>(value);
  check_integer<std::int8_t>(value);
  check_integer<std::uint16_t>(value);
  check_integer<std::int16_t>(value);
  check_integer<std::uint32_t>(value);
  check_integer<std::int32_t>(value);
  check_integer<std::uint64_t>(value);
  check_integer<std::int64_t>(value);
  // Recurses into arrays and objects, so every number nested in the document is checked at all
  // eight widths.
  if (value.is_structured()) {
    for (const auto& element : value) check_integers(element);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the record's shape rules; the rest is the text.
  const std::uint8_t mode = data[0];
  // Bits 0 and 2 set each shape's boolean flag, and bits 1 and 3 choose whether unknown keys are
  // skipped or refused, for the outer record and the parts respectively.
  const qm::RecordShape shape{"struct Sample", kSampleFields, (mode & 1) != 0,
                              (mode & 2) != 0 ? qm::UnknownKeys::skip : qm::UnknownKeys::refuse};
  const qm::RecordShape part_shape{
      "struct Part", kPartFields, (mode & 4) != 0,
      (mode & 8) != 0 ? qm::UnknownKeys::skip : qm::UnknownKeys::refuse};
  const qm::Result<nlohmann::json> value = qm::parse_json(qm::fuzz::as_text(data + 1, size - 1));
  if (!value) return 0;
  check_integers(*value);

  const qm::Result<Sample> sample = read_sample(*value, shape, part_shape);
  if (!sample) {
    // A refused record always carries a non-empty message.
    QM_FUZZ_CHECK(!sample.error().empty());
    return 0;
  }
  // Dumped and parsed again so that the written record passes through real JSON text before it is
  // read.
  const qm::Result<nlohmann::json> written = qm::parse_json(write_sample(*sample).dump());
  QM_FUZZ_CHECK(written.has_value());
  const qm::Result<Sample> again = read_sample(*written, shape, part_shape);
  QM_FUZZ_CHECK(again.has_value());
  QM_FUZZ_CHECK(*again == *sample);
  return 0;
}
