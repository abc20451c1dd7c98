#include "device/account_reply.h"

#include <gtest/gtest.h>

#include <string>

namespace qm::device {
namespace {

TEST(AccountReply, AcceptsOnlyAnAuthenticatedAccount) {
  const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  auto reply = [&](const std::string& status, const std::string& user_id,
                   const std::string& username) {
    return nlohmann::json{{"status", status}, {"platformUserId", user_id}, {"username", username}};
  };
  const struct {
    const char* name;
    nlohmann::json body;
    bool ok;
  } cases[] = {
      {"account", reply("AUTHENTICATED", id, "steve_01"), true},
      {"3 characters", reply("AUTHENTICATED", id, "abc"), true},
      {"digits first", reply("AUTHENTICATED", id, "1abc"), true},
      {"32 characters", reply("AUTHENTICATED", id, std::string(32, 'a')), true},
      {"33 characters", reply("AUTHENTICATED", id, std::string(33, 'a')), false},
      {"2 characters", reply("AUTHENTICATED", id, "ab"), false},
      {"upper case", reply("AUTHENTICATED", id, "Steve"), false},
      {"hyphen", reply("AUTHENTICATED", id, "ste-ve"), false},
      {"braced id", reply("AUTHENTICATED", "{" + id + "}", "steve"), true},
      {"bad id", reply("AUTHENTICATED", "steve", "steve"), false},
      {"lower-case status", reply("authenticated", id, "steve"), false},
      {"id not a string",
       {{"status", "AUTHENTICATED"}, {"platformUserId", 5}, {"username", "steve"}},
       false},
      {"no username", {{"status", "AUTHENTICATED"}, {"platformUserId", id}}, false},
      {"not an object", nullptr, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_account_reply(c.body), c.ok) << c.name;
}

}  // namespace
}  // namespace qm::device
