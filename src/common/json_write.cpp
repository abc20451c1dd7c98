#include "common/json_write.h"

#include "common/json_messages.h"

namespace qm {
namespace {

template <class Json>
std::string dump(const Json& value, bool ensure_ascii) {
  return value.dump(-1, ' ', ensure_ascii, Json::error_handler_t::replace);
}

}  // namespace

std::string dump_compact(const nlohmann::ordered_json& value) { return dump(value, false); }
std::string dump_compact(const nlohmann::json& value) { return dump(value, false); }
std::string dump_for_script(const nlohmann::ordered_json& value) { return dump(value, true); }
std::string dump_for_script(const nlohmann::json& value) { return dump(value, true); }

// nlohmann's compact dump already writes exactly the canonical form (checked rule by rule in
// json_write_test): std::map orders keys by unsigned byte comparison, the string escaper names
// \b \t \n \f \r and writes other control characters as lower-case \u00xx while leaving DEL,
// '/' and non-ASCII alone, and doubles come out shortest round-trip. Only its strict error
// handler is needed, so that invalid UTF-8 fails instead of being altered under a signature.
Result<std::string> canonical_json(const nlohmann::json& value) {
  try {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::type_error&) {
    return fail(json_messages::kInvalidUtf8);
  }
}

}  // namespace qm
