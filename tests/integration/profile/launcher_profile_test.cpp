/*
 * Tests load_launcher_profile, which fetches the player's profile from the backend with the stored
 * device credential. When the profile names a skin on the skin host, it also downloads the PNG and
 * returns it as a data URI beside the profile. The fixture queues one backend reply per profile
 * request and one skin-host reply per download. The skin is cached under .quelmarin/avatars, so a
 * cached picture means the skin host is not asked again. An unusable skin only nulls skinData,
 * while sign-in, device or status problems fail the whole answer.
 */
#include "profile/launcher_profile.h"

#include <gtest/gtest.h>

#include <future>
#include <string>

#include "common/encoding.h"
#include "profile/messages.h"
#include "tests/integration/profile/profile_fixture.h"
#include "tests/support/skin_png.h"
#include "tests/support/wait.h"

namespace qm::profile {
namespace {

namespace fake = test::fake_backend;
// Texture id of 64 lowercase letters; both the skin path and the cache file are named after it.
const std::string kTexture(64, 'a');
const std::string kTexturePath = "/texture/" + kTexture;

class LauncherProfile : public testing::Test, protected test::ProfileFixture {
 protected:
  // A profile document naming the skin.
  void serve_profile(const std::string& skin_url) {
    nlohmann::json profile = {
        {"platformUserId", fake::kUserId}, {"username", "steve_01"}, {"skinUrl", skin_url}};
    // One queued reply serves one profile request, so every load below is preceded by its own
    // serve_profile.
    backend.enqueue("GET", fake::kProfilePath, test::json_reply(200, profile.dump()));
  }
  void serve_skin(test::Reply reply) { skins.enqueue("GET", kTexturePath, std::move(reply)); }
  static test::Reply png_reply(const std::string& bytes) {
    return test::text_reply(200, bytes, "image/png");
  }
  // Expected skinData: the exact downloaded bytes in base64 behind the PNG data-URI prefix, so any
  // re-encoding of the picture fails the comparison.
  static std::string data_uri(const std::string& bytes) {
    return "data:image/png;base64," + base64_encode(as_bytes(bytes));
  }
  // The cache file holds the raw PNG bytes, not the data URI.
  std::filesystem::path cached() const { return root / ".quelmarin/avatars" / (kTexture + ".png"); }
};

TEST_F(LauncherProfile, AnswersTheDocumentWithTheSkin) {
  const std::string skin = test::skin_png(64, 64);
  serve_profile(skin_url(kTexture));
  serve_skin(png_reply(skin));
  auto answer = load_launcher_profile(context);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->begin().key(), "profile");
  EXPECT_EQ((*answer)["profile"]["username"], "steve_01");
  EXPECT_EQ((*answer)["skinData"], data_uri(skin));

  auto profile_request = backend.requests().back();
  // Only the backend request carries the device credential; the skin host gets no Authorization
  // header and is reached under the TLS name skins.test.
  EXPECT_EQ(profile_request.header("Authorization"), "Bearer " + fake::kDeviceCredential);
  auto skin_request = skins.requests().back();
  EXPECT_EQ(skin_request.target, kTexturePath);
  EXPECT_EQ(skin_request.tls_server_name, "skins.test");
  EXPECT_EQ(skin_request.header("Authorization"), std::nullopt);
  EXPECT_EQ(test::read_test_file(cached()), skin);
}

TEST_F(LauncherProfile, StatusOutcomes) {
  const struct {
    test::Reply reply;
    std::string error;  // empty: answered
  } cases[] = {
      {test::json_reply(401, ""), std::string(messages::kProfileUnauthorized)},
      {test::json_reply(403, ""), std::string(messages::kProfileUnauthorized)},
      {test::json_reply(404, ""), std::string(messages::kProfileRefreshFailed)},
      {test::json_reply(500, R"({"code":"X"})"), std::string(messages::kProfileRefreshFailed)},
      {test::text_reply(200, "<html>", "text/html"), ""},
  };
  // 401 and 403 both mean the credential is rejected; other statuses, even with a JSON body, are
  // refresh failures; a 200 that is not JSON answers with both fields null instead of failing.
  for (const auto& c : cases) {
    backend.enqueue("GET", fake::kProfilePath, c.reply);
    auto answer = load_launcher_profile(context);
    if (c.error.empty()) {
      EXPECT_EQ(answer.value().dump(), R"({"profile":null,"skinData":null})");
    } else {
      EXPECT_EQ(answer.error(), c.error) << c.reply.status;
    }
  }
  // No case yields a profile with a skin link, so the skin step never runs.
  EXPECT_EQ(skins.request_count(), 0u);
}

TEST_F(LauncherProfile, NeedsASignedInPlayerAndAUsableDevice) {
  // With nobody signed in the load is refused before any request; the player is signed back in so
  // the following cases test only the device.
  signed_in.clear();
  EXPECT_EQ(load_launcher_profile(context).error(), messages::kSignInFirst);
  signed_in.sign_in("steve_01");

  auto device = approved_device();
  // A device awaiting revocation, or one stored for another endpoint, is treated like a rejected
  // credential without asking the backend.
  device.revoke_pending = true;
  store_device(device);
  EXPECT_EQ(load_launcher_profile(context).error(), messages::kProfileUnauthorized);
  device = approved_device();
  device.endpoint = "https://other.test/";
  store_device(device);
  EXPECT_EQ(load_launcher_profile(context).error(), messages::kProfileUnauthorized);

  // A failing store ends the load with its own message; the poll never prompts, so prompting_calls
  // stays zero.
  store.fail_loads(true);
  EXPECT_EQ(load_launcher_profile(context).error(), "Secure credential storage unavailable");
  EXPECT_EQ(backend.request_count(), 0u);
  EXPECT_EQ(store.prompting_calls(), 0) << "the profile poll never asks to unlock";
}

TEST_F(LauncherProfile, ServesTheSkinFromTheCache) {
  const std::string skin = test::skin_png(64, 32);
  serve_profile(skin_url(kTexture));
  serve_skin(png_reply(skin));
  ASSERT_TRUE(load_launcher_profile(context));
  // The profile is served again but no skin reply is queued: the second load must use the cached
  // picture, leaving the skin host at one request.
  serve_profile(skin_url(kTexture));
  EXPECT_EQ(load_launcher_profile(context).value()["skinData"], data_uri(skin));
  EXPECT_EQ(skins.request_count(), 1u);

  // A damaged cache file is replaced by the next good download.
  test::write_test_file(cached(), "garbage");
  const std::string fresh = test::skin_png(64, 64);
  serve_profile(skin_url(kTexture));
  serve_skin(png_reply(fresh));
  EXPECT_EQ(load_launcher_profile(context).value()["skinData"], data_uri(fresh));
  EXPECT_EQ(test::read_test_file(cached()), fresh);
}

TEST_F(LauncherProfile, LeftoverTemporaryFilesNeverDisableTheCache) {
  // A leftover .tmp sharing the cache file's stem must not block the cache write.
  test::write_test_file(root / ".quelmarin/avatars" / (kTexture + ".tmp"), "left by a crash");
  const std::string skin = test::skin_png(64, 64);
  serve_profile(skin_url(kTexture));
  serve_skin(png_reply(skin));
  ASSERT_TRUE(load_launcher_profile(context));
  EXPECT_EQ(test::read_test_file(cached()), skin);
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root / ".quelmarin/avatars")) {
    (void)entry;
    ++files;
  }
  // Exactly two entries: the new PNG and the untouched leftover, so the write left no temporary
  // file of its own.
  EXPECT_EQ(files, 2u) << "only the picture and the old leftover";
}

TEST_F(LauncherProfile, NeverReadsOrWritesThroughALink) {
  test::TempDir elsewhere;
  const std::string planted = test::skin_png(64, 64, 300);
  test::write_test_file(elsewhere / (kTexture + ".png"), planted);
  std::filesystem::create_directories(root / ".quelmarin");
  // The avatars folder itself is a link; the fixture's resolve_without_links refuses a link in the
  // path, so the avatar step stops before downloading or reading the planted picture.
  std::filesystem::create_directory_symlink(elsewhere.path(), root / ".quelmarin/avatars");

  serve_profile(skin_url(kTexture));
  auto answer = load_launcher_profile(context);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["skinData"], nullptr) << "the avatar step gives up";
  EXPECT_EQ(skins.request_count(), 0u);
  EXPECT_EQ(test::read_test_file(elsewhere / (kTexture + ".png")), planted);
}

TEST_F(LauncherProfile, AnUnusableSkinOnlyMakesSkinDataNull) {
  // Builds a PNG reply of the given size and framing, so the length bound is met both with a
  // declared Content-Length and with chunked transfer.
  auto sized = [](std::size_t size, test::Framing framing) {
    auto reply = png_reply(test::skin_png(64, 64, size));
    reply.framing = framing;
    return reply;
  };
  auto slow = png_reply(test::skin_png(64, 64));
  slow.stall = true;
  const struct {
    const char* name;
    test::Reply reply;
    bool stalls = false;
  } cases[] = {
      {"404", test::text_reply(404, "")},
      {"redirect",
       test::text_reply(302, "").set_header("Location", "/texture/" + std::string(64, 'b'))},
      {"too long", sized(131073, test::Framing::kContentLength)},
      {"too long, chunked", sized(131073, test::Framing::kChunked)},
      {"128 x 64", png_reply(test::skin_png(128, 64))},
      {"JPEG", test::text_reply(200, "\xff\xd8\xff\xe0" + std::string(100, 'j'), "image/jpeg")},
      {"never sent", slow, true},
  };
  for (const auto& c : cases) {
    // Only the stalled reply waits the time-out out; every other reaches the client in time.
    context.skin_timeout = c.stalls ? std::chrono::milliseconds(2000) : test::kPatience;
    serve_profile(skin_url(kTexture));
    serve_skin(c.reply);
    // Request counts accumulate across cases, so each case compares against its own starting
    // count.
    const std::size_t before = skins.request_count();
    auto answer = load_launcher_profile(context);
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ((*answer)["profile"]["username"], "steve_01");
    EXPECT_EQ((*answer)["skinData"], nullptr) << c.name;
    // The stalled request may still be on its way when its time-out ends the download.
    if (!c.stalls) {
      EXPECT_EQ(skins.request_count(), before + 1) << c.name;
    }
  }
  // No rejected skin, the stalled one included, left a cache file.
  EXPECT_FALSE(std::filesystem::exists(cached()));

  // Links that are no skin link are never fetched.
  for (const std::string& link :
       {"http://skins.test/texture/" + kTexture, "https://evil.test/texture/" + kTexture,
        "https://skins.test/texture/" + std::string(64, 'A')}) {
    // Wrong scheme, another host and an uppercase texture id are refused before any request, so no
    // skin reply is queued for them.
    serve_profile(link);
    EXPECT_EQ(load_launcher_profile(context).value()["skinData"], nullptr) << link;
  }
  // Neither the redirect nor a link that is no skin link led anywhere else on the skin host.
  for (const test::RecordedRequest& request : skins.requests()) {
    EXPECT_EQ(request.target, kTexturePath);
  }
  // With no reply queued on the backend, the profile request itself fails.
  EXPECT_EQ(load_launcher_profile(context).error(), messages::kProfileRefreshFailed)
      << "nothing queued";
}

TEST_F(LauncherProfile, AChangeDuringTheRequestRefusesTheAnswer) {
  // Each change alters who is signed in or which credential is stored while the skin download is
  // held open.
  const std::function<void()> changes[] = {
      [&] { signed_in.clear(); },
      [&] { signed_in.sign_in("alex_02"); },
      [&] {
        auto device = approved_device();
        device.secret = std::string(43, 'z');
        store_device(device);
      },
  };
  for (const auto& change : changes) {
    // Restores the player and device that the previous change altered.
    store_device(approved_device());
    signed_in.sign_in("steve_01");
    auto gate = std::make_shared<test::Gate>();
    auto held = png_reply(test::skin_png(64, 64));
    held.gate = gate;
    serve_profile(skin_url(kTexture));
    serve_skin(held);
    // Removing the data folder empties the cache, so the load must reach the held skin request.
    std::filesystem::remove_all(root / ".quelmarin");
    auto before = skins.request_count();
    auto answer = std::async(std::launch::async, [&] { return load_launcher_profile(context); });
    // The change lands only after the skin request arrived, that is, after the profile was fetched
    // and before the answer is built.
    ASSERT_TRUE(test::wait_until([&] { return skins.request_count() == before + 1; }));
    change();
    gate->open();
    // The download then completes, yet the answer is refused because the player or credential
    // changed while it was in flight.
    EXPECT_EQ(answer.get().error(), messages::kProfileUnauthorized);
  }
}

}  // namespace
}  // namespace qm::profile
