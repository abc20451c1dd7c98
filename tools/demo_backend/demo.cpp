/*
 * Shared helpers of the demo backend: reading request bodies and bearer tokens, building refusal
 * replies, drawing random tokens, formatting UTC times, writing terminal lines, and loading and
 * saving state files. Accounts keeps a map keyed by username and rewrites its whole JSON file on
 * every add or update. GameSessions writes one start file per session; settle later matches each
 * .ended file to its start file and folds the played time into the account.
 */
#include "tools/demo_backend/demo.h"

#include <sodium.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <thread>

#include "common/encoding.h"
#include "common/uuid.h"

namespace qm::demo {

nlohmann::json body_of(const test::RecordedRequest& request) {
  // Parsing with exceptions turned off yields a discarded value for malformed text, which is not
  // an object and so becomes an empty object.
  nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
  return body.is_object() ? body : nlohmann::json::object();
}

std::string text_at(const nlohmann::json& body, const char* key) {
  auto found = body.find(key);
  // A missing member or one that is not a string both give an empty string.
  return found != body.end() && found->is_string() ? found->get<std::string>() : "";
}

test::Reply code_reply(int status, const char* code) {
  return test::json_reply(status, nlohmann::json({{"code", code}}).dump());
}

void say(const std::string& line) {
  // The static mutex keeps lines from detached threads from interleaving.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::printf("demo backend: %s\n", line.c_str());
  std::fflush(stdout);
}

std::string random_token_43() {
  // 32 bytes are 256 bits, which need 43 six-bit characters.
  std::array<std::uint8_t, 32> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  return base64url_encode(bytes);
}

std::string utc_after(std::chrono::seconds from_now) {
  const std::time_t at =
      std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + from_now);
  std::tm utc{};
  // gmtime_r fills the caller's struct instead of shared static storage.
  gmtime_r(&at, &utc);
  // The formatted time is twenty characters plus the null, which fits in 32.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string bearer_of(const test::RecordedRequest& request) {
  const std::optional<std::string> header = request.header("Authorization");
  constexpr std::string_view kPrefix = "Bearer ";
  // A missing header or another scheme gives an empty string, which never matches a 43-character
  // polling token.
  if (!header || !header->starts_with(kPrefix)) return "";
  return header->substr(kPrefix.size());
}

std::shared_ptr<test::Gate> gate_opened_by(const std::filesystem::path& file) {
  if (file.empty()) return nullptr;
  auto gate = std::make_shared<test::Gate>();
  say("the held downloads wait until " + file.string() + " exists");
  // Runs until the file appears or the process ends, which never waits for it.
  std::thread([gate, file] {
    std::error_code error;
    // The error_code overload treats an unreadable path as absent instead of throwing. The check
    // repeats every 20 ms.
    while (!std::filesystem::exists(file, error)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    gate->open();
  }).detach();
  return gate;
}

nlohmann::json load_state(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A missing or unreadable file gives empty text and a discarded value. Exceptions are off and
  // comments are ignored, so callers test is_array or is_object before use.
  return nlohmann::json::parse(text, nullptr, false, true);
}

void save_state(const std::filesystem::path& path, const nlohmann::json& value) {
  namespace fs = std::filesystem;
  // Writing a sibling and renaming it over the path means readers see either the old file or the
  // new one whole.
  const fs::path temp = path.string() + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << value.dump(2) << "\n";
    // If the write fails, the old file stays untouched and the temporary file is left behind.
    if (!out.flush()) return;
  }
  std::error_code error;
  // Errors from permissions and rename are taken into error and not reported.
  fs::permissions(temp, fs::perms::owner_read | fs::perms::owner_write, error);
  fs::rename(temp, path, error);
}

namespace {

std::int64_t unix_seconds(Clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
}

Clock::time_point from_unix_seconds(std::int64_t seconds) {
  return Clock::time_point(std::chrono::seconds(seconds));
}

std::int64_t integer_at(const nlohmann::json& value, const char* key) {
  auto found = value.find(key);
  // A missing or non-integer member gives 0, so an account without registeredAt loads with the
  // epoch as its registration time.
  return found != value.end() && found->is_number_integer() ? found->get<std::int64_t>() : 0;
}

nlohmann::json account_json(const Account& account) {
  return {{"userId", account.user_id},
          {"username", account.username},
          {"password", account.password},
          {"nickname", account.nickname},
          {"renamedAt", account.renamed_at ? nlohmann::json(unix_seconds(*account.renamed_at))
                                           : nlohmann::json()},
          {"registeredAt", unix_seconds(account.registered_at)},
          {"linked", account.linked},
          {"playedSeconds", account.played.count()}};
}

std::optional<Account> account_from(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  Account account{text_at(value, "userId"), text_at(value, "username"), text_at(value, "password"),
                  text_at(value, "nickname"), std::nullopt};
  // Entries without an id or a username are dropped on load.
  if (account.user_id.empty() || account.username.empty()) return std::nullopt;
  if (value.contains("renamedAt") && value["renamedAt"].is_number_integer()) {
    account.renamed_at = from_unix_seconds(value["renamedAt"].get<std::int64_t>());
  }
  account.registered_at = from_unix_seconds(integer_at(value, "registeredAt"));
  account.linked = value.value("linked", false);
  account.played = std::chrono::seconds(integer_at(value, "playedSeconds"));
  return account;
}

}  // namespace

std::string join_name(const Account& account) {
  std::string letters;
  for (char c : account.user_id) {
    // Only digits and lowercase letters are kept. For example, 12345678-9abc-def0-... gives
    // ps123456789abcde. Shorter input is padded with zeros to 14 characters.
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) letters += c;
  }
  return "ps" + (letters + std::string(14, '0')).substr(0, 14);
}

Accounts::Accounts(std::filesystem::path file) : file_(std::move(file)) {
  const nlohmann::json kept = load_state(file_);
  // When the file is missing or does not hold an array, loading starts with no accounts.
  if (kept.is_array()) {
    for (const nlohmann::json& entry : kept) {
      if (std::optional<Account> account = account_from(entry)) {
        // On a duplicate username, emplace keeps the first entry.
        by_name_.emplace(account->username, *account);
      }
    }
  }
  // If the demo account is missing, it is made again, and add saves it to the file at once.
  if (!by_name_.contains(demo_login())) {
    add({random_uuid().to_string(), demo_login(), demo_password(), demo_login(), std::nullopt});
  }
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
  // Returns a copy, so a change reaches the store only through update.
  return found->second;
}

bool Accounts::add(Account account) {
  std::lock_guard lock(mutex_);
  const std::string name = account.username;
  // A taken name returns false and the file is not written.
  if (!by_name_.emplace(name, std::move(account)).second) return false;
  save();
  return true;
}

void Accounts::update(const Account& account) {
  std::lock_guard lock(mutex_);
  // Keyed by username: an unknown name is inserted and a known one is overwritten.
  by_name_[account.username] = account;
  save();
}

// The whole file is rewritten in username order; callers already hold mutex_.
void Accounts::save() const {
  nlohmann::json all = nlohmann::json::array();
  for (const auto& [name, account] : by_name_) all.push_back(account_json(account));
  save_state(file_, all);
}

GameSessions::GameSessions(std::filesystem::path folder, Accounts& accounts)
    : folder_(std::move(folder)), accounts_(accounts) {
  // The overload without error_code throws when the folder cannot be created.
  std::filesystem::create_directories(folder_);
}

void GameSessions::begin(const std::string& session_id, const Account& account) {
  std::lock_guard lock(mutex_);
  // The session's file is named by its id and holds who started it and the start time in unix
  // seconds.
  save_state(folder_ / (session_id + ".json"), {{"username", account.username},
                                                {"nickname", account.nickname},
                                                {"startedAt", unix_seconds(Clock::now())}});
}

void GameSessions::settle() {
  namespace fs = std::filesystem;
  std::lock_guard lock(mutex_);
  std::error_code error;
  std::vector<fs::path> ended;
  // The ended files are gathered first, so removing them later does not disturb the directory
  // iteration.
  for (const auto& entry : fs::directory_iterator(folder_, error)) {
    if (entry.path().extension() == ".ended") ended.push_back(entry.path());
  }
  for (const fs::path& end : ended) {
    fs::path started = end;
    started.replace_extension(".json");
    const nlohmann::json session = load_state(started);
    // The .ended file holds the end time in unix seconds; if it cannot be read, ended_at stays 0.
    std::ifstream in(end);
    std::int64_t ended_at = 0;
    in >> ended_at;
    std::optional<Account> account =
        session.is_object() ? accounts_.find(text_at(session, "username")) : std::nullopt;
    if (account) {
      // A negative span is logged as it is but adds 0 to the play time.
      const std::int64_t seconds = ended_at - integer_at(session, "startedAt");
      account->played += std::chrono::seconds(std::max<std::int64_t>(seconds, 0));
      // The message appears only the first time the character is linked.
      if (!account->linked) say("the character of " + account->username + " is now linked");
      account->linked = true;
      accounts_.update(*account);
      say("a game session of " + account->username + " ended after " + std::to_string(seconds) +
          " s");
    }
    // Both files are removed even when no account matched, so each session is settled at most
    // once.
    fs::remove(end, error);
    fs::remove(started, error);
  }
}

}  // namespace qm::demo
