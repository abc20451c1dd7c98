#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/config.h"
#include "tests/support/update/fake_release_backend.h"

namespace qm::e2e {

inline const std::string kAccountName = "steve_01";
// The one alpha key the backend accepts, and the password every account starts with.
inline const std::string kAlphaKey = "alpha-" + std::string(37, 'k');
inline const std::string kPassword = "correct horse";
// The code the bot hands out for a password reset.
inline const std::string kResetCode = "0A1B2-C3D4E";

// The backend on loopback for one end-to-end run: a device registration that stays pending until
// the test approves it, the account it then signs in (steve_01, or an account registered in this
// run with the alpha key once the test confirms it; the registration may be made to expire and is
// then renewed), the password reset with its Telegram code, that account's profile with its
// nickname and password changes, a signed game release whose Java is the fake game (one of its
// files held back until the test lets it go), the game-session endpoints, the server status, the
// news feed, the telemetry upload and the launcher update document. Every request is logged.
class ScriptedBackend {
 public:
  ScriptedBackend(const std::string& fake_java, const std::string& telegram_host);

  const Config& config() const { return config_; }
  // The deep link the registration hands out.
  const std::string& deep_link() const { return deep_link_; }
  void approve() { approved_ = true; }
  // The pending registration completes at its next status check.
  void confirm_registration() { confirmed_ = true; }
  // The pending registration answers that it expired at its next status check, until renewed.
  void expire_registration() { registration_expired_ = true; }
  void release_downloads();
  // The launcher update document offers 0.1.24 (mandatory) from now on; its installer is held
  // back until release_update_download(). Before, it names the running version: no update.
  void offer_update();
  void release_update_download() { update_download_->open(); }
  // The profile names no Minecraft account from now on: the player has never joined the game.
  void unlink() { linked_ = false; }
  // The news feed gains a post without a title.
  void add_untitled_post() { untitled_post_ = true; }
  // The news feed answers 503 (true) or the feed again (false).
  void set_news_down(bool down) { news_down_ = down; }
  // The profile answers 503 (true) or the profile again (false).
  void set_profile_down(bool down) { profile_down_ = down; }
  // The profile names `nickname` as the game nickname from now on.
  void set_nickname(const std::string& nickname);
  // The profile's "about" and city names and a post of the news feed hold the longest texts they
  // may, without a space, and the server status is the one with the longest label (true), or the
  // usual ones again (false).
  void set_long_texts(bool on) { long_texts_ = on; }
  std::vector<test::RecordedRequest> requests() { return release_.server().requests(); }
  // The certificate authority's file, in a temporary folder of its own.
  const std::filesystem::path& ca_file() const { return ca_.ca_file(); }

 private:
  void serve_registration();
  void serve_password_reset();
  void serve_profile();
  void publish_update(const std::string& version, std::uint64_t sequence, bool mandatory);

  // The core's update client speaks https only, so the whole backend does.
  test::TestCa ca_;
  test::FakeReleaseBackend release_;
  Config config_;
  std::string deep_link_;
  std::atomic<bool> approved_{false};
  std::atomic<bool> confirmed_{false};
  std::atomic<bool> registration_expired_{false};
  std::atomic<bool> linked_{true};
  std::atomic<bool> untitled_post_{false};
  std::atomic<bool> news_down_{false};
  std::atomic<bool> profile_down_{false};
  std::atomic<bool> long_texts_{false};
  // The accounts (login -> password), the login of the device being approved, the nickname.
  std::mutex mutex_;
  std::map<std::string, std::string> accounts_{{"steve", kPassword}};
  std::string signing_in_ = kAccountName;
  std::string nickname_ = "Steve";
  std::pair<std::string, std::string> pending_account_;
  // The login whose password reset was asked for last.
  std::string resetting_;
  std::shared_ptr<test::Gate> downloads_ = std::make_shared<test::Gate>();
  std::shared_ptr<test::Gate> update_download_ = std::make_shared<test::Gate>();
};

// True when a request came from a browser rather than the core's client: the core sends neither
// a User-Agent nor any of the headers a browser adds to its own fetches.
bool is_browser_request(const test::RecordedRequest& request);

}  // namespace qm::e2e
