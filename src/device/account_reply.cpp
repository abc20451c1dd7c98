/*
 * Checks the JSON body of a backend reply. string_member reads one string member by key, and
 * is_account_reply uses it to require an authenticated status, a UUID user id and an account name.
 */
#include "device/account_reply.h"

#include <string>

#include "common/uuid.h"

namespace qm::device {
namespace {

bool is_account_name(const std::string& name) {
  // Bounds are in bytes; only ASCII digits, lower-case letters and '_' pass, so "Steve" fails on
  // its capital.
  if (name.size() < 3 || name.size() > 32) return false;
  for (char c : name) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '_')) return false;
  }
  return true;
}

}  // namespace

const std::string* string_member(const nlohmann::json& body, const char* key) {
  if (!body.is_object()) return nullptr;
  auto found = body.find(key);
  if (found == body.end() || !found->is_string()) return nullptr;
  // The pointer points into `body` and stays valid only while `body` lives unchanged.
  return &found->get_ref<const std::string&>();
}

bool is_account_reply(const nlohmann::json& body) {
  if (!body.is_object()) return false;
  const auto* status = string_member(body, "status");
  const auto* user_id = string_member(body, "platformUserId");
  const auto* username = string_member(body, "username");
  return status && user_id && username && *status == "AUTHENTICATED" &&
         parse_uuid(*user_id).has_value() && is_account_name(*username);
}

}  // namespace qm::device
