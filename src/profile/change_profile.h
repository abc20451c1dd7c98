#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "common/result.h"
#include "profile/profile_context.h"

namespace qm::profile {

struct NicknameChange {
  std::string nickname;
};

struct PasswordChange {
  std::string current;
  std::string replacement;
};

using Change = std::variant<NicknameChange, PasswordChange>;

// Reads the page's argument "change": an object tagged by "kind" ("nickname" or "password")
// holding exactly that variant's members. The error text is the reason the command bridge
// reports for an unreadable argument.
Result<Change> read_change_arg(const nlohmann::json& value);
Result<NicknameChange> read_nickname_change(const nlohmann::json& value);
Result<PasswordChange> read_password_change(const nlohmann::json& value);

// The page's answer to an accepted nickname change: {"nextRenameAt", "nickname"} of the
// backend's body, each null where the body lacks it.
nlohmann::json nickname_reply(const nlohmann::json& body);

// The command body: sends the change for the account `owner` (a UUID) with the device
// credential. Answers {"nextRenameAt", "nickname"} for a nickname, null for a password; every
// refusal is one bare upper-case code, or a text of the layers below.
Result<nlohmann::json> change_profile(const ProfileContext& context, std::string_view owner,
                                      const Change& change);

}  // namespace qm::profile
