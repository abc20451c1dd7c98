#include "tools/demo_backend/demo.h"

#include <sodium.h>

#include <array>
#include <cstdio>
#include <ctime>

#include "common/encoding.h"
#include "common/uuid.h"

namespace qm::demo {

nlohmann::json body_of(const test::RecordedRequest& request) {
  nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
  return body.is_object() ? body : nlohmann::json::object();
}

std::string text_at(const nlohmann::json& body, const char* key) {
  auto found = body.find(key);
  return found != body.end() && found->is_string() ? found->get<std::string>() : "";
}

test::Reply code_reply(int status, const char* code) {
  return test::json_reply(status, nlohmann::json({{"code", code}}).dump());
}

void say(const std::string& line) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::printf("demo backend: %s\n", line.c_str());
  std::fflush(stdout);
}

std::string random_token_43() {
  std::array<std::uint8_t, 32> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  return base64url_encode(bytes);
}

std::string utc_after(std::chrono::seconds from_now) {
  const std::time_t at =
      std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + from_now);
  std::tm utc{};
  gmtime_r(&at, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string bearer_of(const test::RecordedRequest& request) {
  const std::optional<std::string> header = request.header("Authorization");
  constexpr std::string_view kPrefix = "Bearer ";
  if (!header || !header->starts_with(kPrefix)) return "";
  return header->substr(kPrefix.size());
}

Accounts::Accounts() {
  add({random_uuid().to_string(), demo_login(), demo_password(), demo_login(), std::nullopt});
}

const std::string& Accounts::demo_login() {
  static const std::string login = "demo_player";
  return login;
}

const std::string& Accounts::demo_password() {
  static const std::string password = "quelmarin-demo";
  return password;
}

std::optional<Account> Accounts::check(const std::string& username,
                                       const std::string& password) const {
  std::optional<Account> account = find(username);
  if (!account || account->password != password) return std::nullopt;
  return account;
}

std::optional<Account> Accounts::find(const std::string& username) const {
  std::lock_guard lock(mutex_);
  auto found = by_name_.find(username);
  if (found == by_name_.end()) return std::nullopt;
  return found->second;
}

bool Accounts::add(Account account) {
  std::lock_guard lock(mutex_);
  const std::string name = account.username;
  return by_name_.emplace(name, std::move(account)).second;
}

void Accounts::update(const Account& account) {
  std::lock_guard lock(mutex_);
  by_name_[account.username] = account;
}

}  // namespace qm::demo
