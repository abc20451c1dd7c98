#include "device/account_reply.h"

#include <string>

#include "common/uuid.h"

namespace qm::device {
namespace {

bool is_account_name(const std::string& name) {
  if (name.size() < 3 || name.size() > 32) return false;
  for (char c : name) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '_')) return false;
  }
  return true;
}

const nlohmann::json* string_member(const nlohmann::json& body, const char* key) {
  auto found = body.find(key);
  if (found == body.end() || !found->is_string()) return nullptr;
  return &*found;
}

}  // namespace

bool is_account_reply(const nlohmann::json& body) {
  if (!body.is_object()) return false;
  const auto* status = string_member(body, "status");
  const auto* user_id = string_member(body, "platformUserId");
  const auto* username = string_member(body, "username");
  return status && user_id && username &&
         status->get_ref<const std::string&>() == "AUTHENTICATED" &&
         parse_uuid(user_id->get_ref<const std::string&>()).has_value() &&
         is_account_name(username->get_ref<const std::string&>());
}

}  // namespace qm::device
