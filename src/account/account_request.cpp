/*
 * Turns an account request into one backend exchange: account_path picks the endpoint path for the
 * operation, shape fills in the method, bearer and JSON body, and account_request joins both with
 * the parsed backend base before handing off to exchange_with_backend. Status and restart put the
 * registration id, reparsed as a UUID, into the path and send the polling token as bearer. Each
 * failure comes back as a message text from messages.
 */
#include "account/account_request.h"

#include "account/backend_exchange.h"
#include "account/messages.h"
#include "account/url_safe_token.h"
#include "common/json_write.h"
#include "common/uuid.h"
#include "network/backend.h"

namespace qm::account {
namespace {

// Given as reply_bound to the exchange of every account operation.
constexpr std::size_t kReplyBound = 32768;

Result<std::string> registration_path(const AccountRequest& request, std::string_view suffix) {
  if (!request.registration_id) return fail(messages::kInvalidRegistrationId);
  // The id is parsed and reprinted with to_string, so the path carries the parsed form, not the
  // caller's text; a missing id and an unparsable one both fail with kInvalidRegistrationId.
  auto id = parse_uuid(*request.registration_id);
  if (!id) return fail(messages::kInvalidRegistrationId);
  return "/api/registrations/" + id->to_string() + std::string(suffix);
}

// Bodies keep their declared key order (the backend reads them as typed records).
std::string credentials_json(const Credentials& credentials) {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["username"] = credentials.username;
  body["password"] = credentials.password;
  // alphaKey is written only when the credentials carry one; otherwise the body holds just
  // username and password.
  if (credentials.alpha_key) body["alphaKey"] = *credentials.alpha_key;
  return dump_compact(body);
}

std::string reset_json(const PasswordReset& reset) {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  // ResetComplete sends token, code and password; any other alternative is read as ResetStart and
  // sends only the username. shape checks the alternative before calling, so std::get cannot throw
  // here.
  if (const auto* complete = std::get_if<ResetComplete>(&reset)) {
    body["launcherToken"] = complete->launcher_token;
    body["code"] = complete->code;
    body["password"] = complete->password;
  } else {
    body["username"] = std::get<ResetStart>(reset).username;
  }
  return dump_compact(body);
}

Result<std::string> polling_bearer(const AccountRequest& request) {
  // A token that is missing or not URL-safe is refused before it could go out as a bearer.
  if (!request.polling_token || !is_url_safe_token(*request.polling_token)) {
    return fail(messages::kInvalidPollingToken);
  }
  return *request.polling_token;
}

// Method, bearer and body of the operation, or the text of what it lacks.
Result<void> shape(const AccountRequest& request, BackendExchange& exchange) {
  switch (request.operation) {
    case AccountOperation::kRegister:
    case AccountOperation::kLogin:
      if (!request.body) return fail(messages::kMissingCredentials);
      exchange.json_body = credentials_json(*request.body);
      return {};
    case AccountOperation::kStatus:
    case AccountOperation::kRestart: {
      QM_TRY_ASSIGN(token, polling_bearer(request));
      // Status is sent as GET; restart sets get to false.
      exchange.get = request.operation == AccountOperation::kStatus;
      exchange.bearer = std::move(token);
      return {};
    }
    case AccountOperation::kResetStart:
      // The variant must hold the alternative that matches the operation, so a ResetComplete given
      // with kResetStart fails with kMissingResetUsername.
      if (!request.reset || !std::holds_alternative<ResetStart>(*request.reset)) {
        return fail(messages::kMissingResetUsername);
      }
      exchange.json_body = reset_json(*request.reset);
      return {};
    case AccountOperation::kResetComplete:
      if (!request.reset || !std::holds_alternative<ResetComplete>(*request.reset)) {
        return fail(messages::kMissingResetProof);
      }
      exchange.json_body = reset_json(*request.reset);
      return {};
  }
  // Reached only for an operation value outside the listed enumerators.
  return fail(messages::kInvalidRegistrationId);
}

}  // namespace

Result<std::string> account_path(const AccountRequest& request) {
  switch (request.operation) {
    case AccountOperation::kRegister:
      return std::string("/api/registrations");
    case AccountOperation::kStatus:
      return registration_path(request, "");
    case AccountOperation::kLogin:
      return std::string("/api/auth/login");
    case AccountOperation::kRestart:
      return registration_path(request, "/restart");
    case AccountOperation::kResetStart:
      return std::string("/api/auth/password-reset");
    case AccountOperation::kResetComplete:
      return std::string("/api/auth/password-reset/complete");
  }
  // Same fallback as in shape, for an operation value outside the enumerators.
  return fail(messages::kInvalidRegistrationId);
}

Result<BackendReply> account_request(const Config& config, SignedInAccount& signed_in,
                                     const AccountRequest& request) {
  // A password login signs the launcher out first, whatever happens next: only the device flow
  // signs it in.
  if (request.operation == AccountOperation::kLogin) signed_in.clear();

  // The sign-out above has already run, so a login whose backend base or endpoint is invalid still
  // leaves the launcher signed out.
  auto base = network::parse_backend_base(config.backend_base);
  if (!base) return fail(messages::kInvalidBackendEndpoint);
  QM_TRY_ASSIGN(path, account_path(request));
  auto url = network::backend_endpoint(*base, path);
  if (!url) return fail(messages::kInvalidBackendEndpoint);

  // shape fills in the rest; if it fails, nothing is sent.
  BackendExchange exchange{.url = std::move(*url), .reply_bound = kReplyBound};
  QM_TRY(shape(request, exchange));
  return exchange_with_backend(
      config, *base, exchange,
      {messages::kBackendConnectionFailed, messages::kUnexpectedBackendResponse});
}

}  // namespace qm::account
