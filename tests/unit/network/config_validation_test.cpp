/*
 * Tests validate_config, which checks each field of a Config and reports a message that names the
 * bad field. good_config builds a config that passes. Each case spoils one field of a fresh copy
 * and expects that field's exact message.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "network/backend.h"

namespace qm::network {
namespace {

// The key is 64 lowercase hex characters ('a' is a hex digit), the fallback uses port 443, and the
// short host is a bare lowercase name.
Config good_config() {
  Config config;
  config.backend_base = "https://backend.test/";
  config.fallback_address = "127.0.0.1:443";
  config.release_public_key = std::string(64, 'a');
  config.discord_url = "https://discord.test/invite";
  config.telegram_url = "https://t.me/some_bot";
  config.telegram_short_host = "t.me";
  config.skin_texture_host = "textures.test";
  return config;
}

TEST(ConfigValidation, AcceptsAConsistentConfig) {
  EXPECT_TRUE(validate_config(good_config()).has_value());
  Config loopback = good_config();
  // A loopback http base without a trailing slash is also valid.
  loopback.backend_base = "http://127.0.0.1:4100";
  EXPECT_TRUE(validate_config(loopback).has_value());
}

TEST(ConfigValidation, NamesTheFirstBadValue) {
  const struct {
    std::function<void(Config&)> spoil;
    std::string error;
  } cases[] = {
      {[](Config& c) { c.backend_base = "http://backend.test/"; }, "Invalid Backend endpoint"},
      {[](Config& c) { c.backend_base = "https://backend.test/api/"; }, "Invalid Backend endpoint"},
      {[](Config& c) { c.fallback_address = "127.0.0.1:8443"; }, "Invalid fallback address"},
      {[](Config& c) { c.fallback_address = "127.000.0.1:443"; }, "Invalid fallback address"},
      {[](Config& c) { c.fallback_address = ""; }, "Invalid fallback address"},
      {[](Config& c) { c.release_public_key = std::string(63, 'a'); },
       "Invalid configuration: release_public_key"},
      {[](Config& c) { c.release_public_key = std::string(64, 'A'); },
       "Invalid configuration: release_public_key"},
      {[](Config& c) { c.release_public_key.assign(63, 'a').push_back('g'); },
       "Invalid configuration: release_public_key"},
      {[](Config& c) { c.discord_url = "http://discord.test/"; },
       "Invalid configuration: discord_url"},
      {[](Config& c) { c.telegram_url = "t.me/bot"; }, "Invalid configuration: telegram_url"},
      {[](Config& c) { c.telegram_short_host = "T.ME"; },
       "Invalid configuration: telegram_short_host"},
      {[](Config& c) { c.telegram_short_host = "t.me/x"; },
       "Invalid configuration: telegram_short_host"},
      {[](Config& c) { c.telegram_short_host = ""; }, "Invalid configuration: telegram_short_host"},
      {[](Config& c) { c.skin_texture_host = "textures.test:443"; },
       "Invalid configuration: skin_texture_host"},
      {[](Config& c) { c.skin_texture_host = "u@textures.test"; },
       "Invalid configuration: skin_texture_host"},
  };
  for (const auto& c : cases) {
    // A fresh copy per case means only the spoiled field is wrong, so the message must point at
    // that field.
    Config config = good_config();
    c.spoil(config);
    const Result<void> result = validate_config(config);
    ASSERT_FALSE(result.has_value()) << c.error;
    EXPECT_EQ(result.error(), c.error);
  }
}

}  // namespace
}  // namespace qm::network
