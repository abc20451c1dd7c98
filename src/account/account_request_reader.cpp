/*
 * Reads the page's account request from JSON into AccountRequest and its nested records. Each
 * record reader opens a RecordReader with a shape naming the record and its keys, pulls every
 * field by key, then lets finish hand back either the filled record or the reading failure.
 * Operation names go through read_unit_enum, credentials and reset may be null, and the password
 * reset is told apart by trying its two forms in turn.
 */
#include <string_view>

#include "account/account_request.h"
#include "account/messages.h"
#include "account/unit_enum.h"
#include "common/json_record.h"

namespace qm::account {
namespace {

// In the order of AccountOperation.
constexpr std::string_view kOperationNames[] = {"register", "status",     "login",
                                                "restart",  "resetstart", "resetcomplete"};

// Keys as the page spells them, in camel case, while the struct fields use snake case.
constexpr std::string_view kRequestFields[] = {"operation", "body", "registrationId",
                                               "pollingToken", "reset"};
constexpr RecordShape kRequestShape{"struct AccountRequest", kRequestFields, true,
                                    UnknownKeys::skip};

constexpr std::string_view kCredentialFields[] = {"username", "password", "alphaKey"};
constexpr RecordShape kCredentialShape{"struct Credentials", kCredentialFields, true,
                                       UnknownKeys::skip};

constexpr std::string_view kCompleteFields[] = {"launcherToken", "code", "password"};
constexpr RecordShape kCompleteShape{"struct variant PasswordReset::Complete", kCompleteFields,
                                     true, UnknownKeys::skip};

constexpr std::string_view kStartFields[] = {"username"};
constexpr RecordShape kStartShape{"struct variant PasswordReset::Start", kStartFields, true,
                                  UnknownKeys::skip};

Result<AccountOperation> read_operation(const nlohmann::json& value) {
  // The index is the name's position in kOperationNames, so "restart" gives 3 and casts to
  // kRestart; reordering either list without the other would map names to the wrong operation.
  QM_TRY_ASSIGN(index, read_unit_enum(value, "enum AccountOperation", kOperationNames));
  return static_cast<AccountOperation>(index);
}

Result<std::optional<Credentials>> read_credentials(const nlohmann::json& value) {
  // A null body means no credentials were sent and is not a reading error; whether the operation
  // needed them is checked later, when the request runs.
  if (value.is_null()) return std::optional<Credentials>();
  RecordReader r(value, kCredentialShape);
  // Designated initializers are evaluated in order, so username, password and alphaKey are read in
  // that order before finish decides the outcome.
  Credentials credentials{.username = r.get<std::string>("username"),
                          .password = r.get<std::string>("password"),
                          .alpha_key = r.get<std::optional<std::string>>("alphaKey")};
  QM_TRY_ASSIGN(read, r.finish(std::move(credentials)));
  return std::optional<Credentials>(std::move(read));
}

Result<ResetComplete> read_reset_complete(const nlohmann::json& value) {
  RecordReader r(value, kCompleteShape);
  ResetComplete complete{.launcher_token = r.get<std::string>("launcherToken"),
                         .code = r.get<std::string>("code"),
                         .password = r.get<std::string>("password")};
  return r.finish(std::move(complete));
}

Result<ResetStart> read_reset_start(const nlohmann::json& value) {
  RecordReader r(value, kStartShape);
  ResetStart start{.username = r.get<std::string>("username")};
  return r.finish(std::move(start));
}

// Told apart by its fields alone, the complete form first: an object carrying the fields of
// both reads as the complete form.
Result<std::optional<PasswordReset>> read_reset(const nlohmann::json& value) {
  if (value.is_null()) return std::optional<PasswordReset>();
  // Example: {"username":"a"} lacks launcherToken, so the complete form fails and the start form
  // then succeeds; each form's own failure reason is dropped, and only kNoResetForm is reported
  // when both fail.
  if (auto complete = read_reset_complete(value)) {
    return std::optional<PasswordReset>(std::move(*complete));
  }
  if (auto start = read_reset_start(value)) return std::optional<PasswordReset>(std::move(*start));
  return fail(messages::kNoResetForm);
}

}  // namespace

Result<AccountRequest> read_account_request(const nlohmann::json& value) {
  RecordReader r(value, kRequestShape);
  // Each field goes through its own reader, so a bad nested value, such as an unknown operation
  // name or a reset of neither form, makes the whole request unreadable.
  AccountRequest request{
      .operation = r.get_with("operation", read_operation),
      .body = r.get_with("body", read_credentials),
      .registration_id = r.get<std::optional<std::string>>("registrationId"),
      .polling_token = r.get<std::optional<std::string>>("pollingToken"),
      .reset = r.get_with("reset", read_reset),
  };
  return r.finish(std::move(request));
}

}  // namespace qm::account
