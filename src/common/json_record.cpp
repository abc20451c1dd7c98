/*
 * Binds a JSON object, or an array of exactly the right length for positional shapes, to the
 * shape's declared fields once at construction. It keeps one pointer per field for the getters.
 * The first error is kept and later ones are dropped.
 */
#include "common/json_record.h"

#include <stdexcept>

#include "common/json_messages.h"

namespace qm {

RecordReader::RecordReader(const nlohmann::json& value, const RecordShape& shape)
    : shape_(shape), slots_(shape.fields.size(), nullptr) {
  if (value.is_object()) {
    for (const auto& [key, member] : value.get_ref<const nlohmann::json::object_t&>()) {
      std::size_t i = 0;
      while (i < shape_.fields.size() && shape_.fields[i] != key) ++i;
      if (i < shape_.fields.size()) {
        slots_[i] = &member;
      } else if (shape_.unknown == UnknownKeys::refuse) {
        fail_with(json_messages::unknown_field(key, shape_.fields));
        return;
      }
    }
    return;
  }
  if (shape_.positional && value.is_array()) {
    if (value.size() != slots_.size()) {
      fail_with(json_messages::invalid_length(value.size(), shape_.expected, slots_.size()));
      return;
    }
    for (std::size_t i = 0; i < slots_.size(); ++i) slots_[i] = &value[i];
    return;
  }
  // Anything else, including an array for a shape that is not positional, is reported as the wrong
  // type.
  fail_with(invalid_type(value, shape_.expected));
}

const nlohmann::json* RecordReader::slot(std::string_view field) {
  for (std::size_t i = 0; i < shape_.fields.size(); ++i) {
    if (shape_.fields[i] == field) return slots_[i];
  }
  // Asking for a field the record does not declare is a mistake in the reader, not in the input.
  throw std::logic_error("field `" + std::string(field) + "` is not declared in " +
                         std::string(shape_.expected));
}

const nlohmann::json* RecordReader::find(std::string_view field) {
  const nlohmann::json* value = slot(field);
  // slot() still runs first, so an undeclared field name throws even after an earlier failure.
  return error_.empty() ? value : nullptr;
}

void RecordReader::fail_with(std::string text) {
  if (error_.empty()) error_ = std::move(text);
}

std::string RecordReader::missing(std::string_view field) {
  return json_messages::missing_field(field);
}

}  // namespace qm
