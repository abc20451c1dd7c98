#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

#include "account/backend_reply.h"
#include "account/signed_in_account.h"
#include "common/config.h"
#include "common/result.h"

namespace qm::account {

enum class AccountOperation { kRegister, kStatus, kLogin, kRestart, kResetStart, kResetComplete };

struct Credentials {
  std::string username;
  std::string password;
  std::optional<std::string> alpha_key;  // the registration invitation key
};

// The proof that completes a password reset.
struct ResetComplete {
  std::string launcher_token;
  std::string code;
  std::string password;
};

struct ResetStart {
  std::string username;
};

using PasswordReset = std::variant<ResetComplete, ResetStart>;

// The page's argument "request". Fields the operation does not use are ignored.
struct AccountRequest {
  AccountOperation operation = AccountOperation::kRegister;
  std::optional<Credentials> body;
  std::optional<std::string> registration_id;
  std::optional<std::string> polling_token;
  std::optional<PasswordReset> reset;
};

// Reads the argument: an object (unknown keys ignored) or an array of its five fields in order.
// The error text is the reason the command bridge reports for an unreadable argument.
Result<AccountRequest> read_account_request(const nlohmann::json& value);

// The request path of the operation; "status" and "restart" carry the registration id in its
// hyphenated lower-case form. Fails with "Invalid registration ID".
Result<std::string> account_path(const AccountRequest& request);

// The command body: checks what the operation needs, sends it to the backend and hands back
// the backend's answer unchanged, whatever its status. "login" first signs the launcher out.
Result<BackendReply> account_request(const Config& config, SignedInAccount& signed_in,
                                     const AccountRequest& request);

}  // namespace qm::account
