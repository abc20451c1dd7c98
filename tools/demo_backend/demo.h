#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "tests/support/http_test_server.h"

// The demo backend: the test support's loopback server and backend doubles, put together so that
// a launcher started by scripts/run finds every endpoint it calls. Each area adds its routes in
// its own file through one `serve_*` function; a new area adds a file and one call in main.cpp.
namespace qm::test {
class FakeReleaseBackend;
}

namespace qm::demo {

// The demo skin host: its name is routed to loopback and its certificate comes from the demo's
// own authority, which the launcher's configuration trusts.
inline const std::string kSkinHost = "skins.demo.test";

struct Options {
  // The launcher's configuration, the CA certificate and the backend's own state (accounts,
  // devices, game sessions, the launcher update's sequence) go here, so a restart keeps them.
  std::filesystem::path home;
  std::string game;           // the demo game's program, published as the release's Java
  std::string telegram_host;  // the messenger's short-link host the page accepts
  bool approve_by_hand = false;
  bool offer_update = false;  // the update document offers the newer launcher below
  // The installer of the newer launcher (0.1.24) that --offer-update offers.
  std::filesystem::path launcher_installer;
  // For tests: the launcher installer's download and the last demo pack's wait until this file
  // exists, so a test sees the launcher in the middle of them.
  std::filesystem::path hold_downloads_until;
  std::chrono::milliseconds approval_delay{4000};
  std::chrono::milliseconds registration_delay{4000};
};

// The lines the demo backend writes for the person at the terminal.
void say(const std::string& line);

// A random token of 43 URL-safe characters, as the backend's credentials and links carry.
std::string random_token_43();
// The time `from_now` ahead, as "2026-12-13T14:00:00Z".
std::string utc_after(std::chrono::seconds from_now);
// The bearer token of a request, or "".
std::string bearer_of(const test::RecordedRequest& request);
// The request's JSON object body; an empty object when it is none.
nlohmann::json body_of(const test::RecordedRequest& request);
// The text member `key` of `body`, or "".
std::string text_at(const nlohmann::json& body, const char* key);
// A reply {"code": code} with `status`, as the backend refuses.
test::Reply code_reply(int status, const char* code);

// A gate that opens once `file` exists; none (nothing held) when `file` is empty.
std::shared_ptr<test::Gate> gate_opened_by(const std::filesystem::path& file);

// The JSON kept in `path`, or null when there is none (or it cannot be read).
nlohmann::json load_state(const std::filesystem::path& path);
// Replaces `path` by `value` as a whole (a sibling renamed over it), readable by its owner only.
void save_state(const std::filesystem::path& path, const nlohmann::json& value);

using Clock = std::chrono::system_clock;

struct Account {
  std::string user_id;
  std::string username;
  std::string password;
  std::string nickname;
  std::optional<Clock::time_point> renamed_at;
  Clock::time_point registered_at = Clock::now();
  // The game character is linked by the first game session that ends; play time adds up.
  bool linked = false;
  std::chrono::seconds played{0};
};

// The name the account's character joins the game server with: "ps" and 14 letters or digits
// that stay with the account.
std::string join_name(const Account& account);

// The accounts the backend knows, the demo account first, kept in `file`. Thread-safe.
class Accounts {
 public:
  explicit Accounts(std::filesystem::path file);
  static const std::string& demo_login();
  static const std::string& demo_password();

  // The account named `username` whose password is `password`.
  std::optional<Account> check(const std::string& username, const std::string& password) const;
  std::optional<Account> find(const std::string& username) const;
  // False when the name is taken.
  bool add(Account account);
  void update(const Account& account);

 private:
  void save() const;  // under mutex_

  std::filesystem::path file_;
  mutable std::mutex mutex_;
  std::map<std::string, Account> by_name_;
};

// The game sessions the backend issued tickets for, one file each in `folder`, where the demo
// game (which plays the game server's part too) reads who logged in and marks the session's end.
// Ended sessions link the account's character and add to its play time.
class GameSessions {
 public:
  GameSessions(std::filesystem::path folder, Accounts& accounts);
  const std::filesystem::path& folder() const { return folder_; }
  void begin(const std::string& session_id, const Account& account);
  // Takes every session that has ended into its account.
  void settle();

 private:
  std::filesystem::path folder_;
  Accounts& accounts_;
  std::mutex mutex_;
};

struct Backend {
  const Options& options;
  test::HttpTestServer& server;
  Accounts& accounts;
  GameSessions& sessions;
  std::string base;      // the backend's address on loopback, for commands at the terminal
  std::string skin_url;  // the skin every profile shows, on the demo skin host
};

// Registration with an alpha key, confirmed by itself a while after the code is shown, and the
// password reset, whose code is written to the terminal. Returns the alpha key.
std::string serve_accounts(Backend& backend);
// Device sign-in, restore and revocation; the profile; telemetry uploads; the game-session
// capability and tickets.
void serve_devices(Backend& backend);
// The signed demo release: the files of a small game whose Java is `game` (the demo game), and
// a few large packs that download slowly enough to be watched, the last of them behind `held`
// (when given). Its sequence is kept in `home`.
void serve_release(test::FakeReleaseBackend& release, const std::string& game,
                   const std::filesystem::path& home, std::shared_ptr<test::Gate> held);
// The signed launcher update document. With options.offer_update it offers the newer launcher
// in options.launcher_installer; without, the newest version it has offered before (so a
// launcher that has taken that update sees nothing newer). Its sequence grows on every start
// and is kept in the home folder: a launcher never sees a document older than one it has seen.
// The installer's download waits behind `held` (when given). Returns the version offered.
std::string serve_launcher_update(Backend& backend, test::FakeReleaseBackend& release,
                                  std::shared_ptr<test::Gate> held);
// The community's news feed and the game server's status.
void serve_community(Backend& backend);
// The demo skin on the TLS skin host; returns its address.
std::string serve_skin(test::HttpTestServer& skins);

}  // namespace qm::demo
