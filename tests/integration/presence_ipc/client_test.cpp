/*
 * Integration tests for the Discord presence IPC client against a FakeDiscord listening on a
 * socket in a temporary folder. connect_presence tries the candidate socket paths in order,
 * passing over stale socket files. It sends an opcode 0 handshake carrying the client id and needs
 * a READY reply. After that, set_activity and clear_activity write opcode 1 commands and
 * read_frame reads the replies. Every transfer runs under the PresenceClient's own deadline,
 * payloads are bounded to 65536 bytes both ways, and each failure surfaces as a fixed error text.
 */
#include "presence_ipc/client.h"

#include <gtest/gtest.h>

#include "platform/own_process.h"
#include "tests/support/fake_discord.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace qm::presence_ipc {
namespace {

using namespace std::chrono_literals;
using test::FakeDiscord;

class ClientTest : public ::testing::Test {
 protected:
  // Candidate sockets, in the order connect_presence is expected to try them.
  std::vector<std::string> paths() const {
    return {dir_.file("discord-ipc-0"), dir_.file("discord-ipc-1"), dir_.file("discord-ipc-2")};
  }
  static PresenceClient client(std::chrono::milliseconds deadline = test::kPatience) {
    // The process id is this test's own, so the frames' args.pid can be compared with it; the
    // deadline bounds each single transfer.
    return PresenceClient{{}, "1310211428915372123", platform::current_process_id(), deadline};
  }

  test::TempDir dir_;
};

TEST_F(ClientTest, PassesOverStaleSocketsToTheListeningOne) {
  test::make_stale_socket(dir_.file("discord-ipc-0"));
  test::make_stale_socket(dir_.file("discord-ipc-1"));
  FakeDiscord discord(dir_.file("discord-ipc-2"));
  PresenceClient presence = client();
  ASSERT_TRUE(connect_presence(presence, paths()));
  auto frames = discord.frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].opcode, 0u);
  EXPECT_EQ(frames[0].payload.dump(), R"({"client_id":"1310211428915372123","v":1})");
}

TEST_F(ClientTest, SaysDiscordIsUnavailableWhenNothingListens) {
  test::make_stale_socket(dir_.file("discord-ipc-1"));
  PresenceClient presence = client();
  auto connected = connect_presence(presence, paths());
  ASSERT_FALSE(connected);
  EXPECT_EQ(connected.error(), "Discord недоступен");
  // A failed connect leaves no open connection behind.
  EXPECT_FALSE(presence.connection.is_open());
}

TEST_F(ClientTest, RefusesAHandshakeReplyOtherThanReadyAndCloses) {
  // An error event and a closed socket both count as an unconfirmed handshake. Only silence runs
  // into the deadline, which is why that case uses the shorter kSilentDiscordDeadline.
  const std::vector<std::pair<FakeDiscord::Handshake, std::string>> cases = {
      {FakeDiscord::Handshake::kErrorEvent, "Discord handshake не подтверждён"},
      {FakeDiscord::Handshake::kClose, "Discord handshake не подтверждён"},
      {FakeDiscord::Handshake::kSilent, "Discord IPC timeout/disconnect"},
  };
  for (const auto& [reply, text] : cases) {
    // A new fake is made per case on the same path; the previous one is destroyed at the end of
    // the loop body.
    FakeDiscord discord(dir_.file("discord-ipc-0"));
    discord.set_handshake(reply);
    PresenceClient presence = client(
        reply == FakeDiscord::Handshake::kSilent ? test::kSilentDiscordDeadline : test::kPatience);
    auto connected = connect_presence(presence, paths());
    ASSERT_FALSE(connected);
    EXPECT_EQ(connected.error(), text);
    // Only the error-event case checks that the client closed its side and that the fake saw it.
    if (reply == FakeDiscord::Handshake::kErrorEvent) {
      EXPECT_FALSE(presence.connection.is_open());
      EXPECT_TRUE(discord.wait_for_disconnect());
    }
  }
}

TEST_F(ClientTest, SendsActivitiesWithFreshNoncesAndItsProcessId) {
  FakeDiscord discord(dir_.file("discord-ipc-0"));
  PresenceClient presence = client();
  ASSERT_TRUE(connect_presence(presence, paths()));
  ASSERT_TRUE(set_activity(presence, {{"details", "x"}}));
  ASSERT_TRUE(read_frame(presence));
  ASSERT_TRUE(clear_activity(presence));
  ASSERT_TRUE(read_frame(presence));
  auto frames = discord.frames();
  // Frame 0 is the handshake, so the two commands are frames 1 and 2; the read_frame calls consume
  // Discord's replies in between.
  ASSERT_EQ(frames.size(), 3u);
  const auto& first = frames[1].payload;
  const auto& second = frames[2].payload;
  EXPECT_EQ(frames[1].opcode, 1u);
  EXPECT_EQ(first["cmd"], "SET_ACTIVITY");
  EXPECT_EQ(first["args"]["pid"], platform::current_process_id());
  EXPECT_EQ(second["args"]["pid"], platform::current_process_id());
  EXPECT_TRUE(second["args"]["activity"].is_null());
  // Each command gets its own 36-character nonce.
  EXPECT_NE(first["nonce"], second["nonce"]);
  EXPECT_EQ(first["nonce"].get<std::string>().size(), 36u);
}

TEST_F(ClientTest, BoundsTheFramesItReadsAndWrites) {
  FakeDiscord discord(dir_.file("discord-ipc-0"));
  discord.set_activity(FakeDiscord::Activity::kSilent);
  PresenceClient presence = client();
  ASSERT_TRUE(connect_presence(presence, paths()));

  // 65536 payload bytes are read whole; a header announcing 65537 is refused unread.
  std::string largest = "\"" + std::string(65534, 'a') + "\"";
  // The payload is 65534 letters plus two quotes, 65536 bytes in all.
  discord.send_raw(test::discord_frame_bytes(1, largest));
  auto read = read_frame(presence);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->payload.get<std::string>().size(), 65534u);
  discord.send_raw(test::discord_frame_bytes(1, std::string(65537, ' ')));
  read = read_frame(presence);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "Discord frame слишком большой");

  // Writing enforces the same bound as reading.
  auto written = write_frame(presence, 1, std::string(65537, 'a'));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Discord frame слишком большой");
  // A lone 0xFF byte is not valid UTF-8, so the payload is refused with the same text as an
  // unreadable incoming one.
  auto bad_text = write_frame(presence, 1, std::string("\xff"));
  ASSERT_FALSE(bad_text);
  EXPECT_EQ(bad_text.error(), "Discord payload");
}

TEST_F(ClientTest, RefusesAnEmptyOrNonJsonPayload) {
  // Each payload gets its own fake and connection, so the second read does not follow a failed
  // one.
  for (const std::string& payload : {std::string(""), std::string("not json")}) {
    FakeDiscord discord(dir_.file("discord-ipc-0"));
    PresenceClient presence = client();
    ASSERT_TRUE(connect_presence(presence, paths()));
    discord.send_raw(test::discord_frame_bytes(1, payload));
    auto read = read_frame(presence);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "Discord payload");
  }
}

TEST_F(ClientTest, GivesEachTransferItsOwnDeadline) {
  FakeDiscord discord(dir_.file("discord-ipc-0"));
  PresenceClient presence = client();
  ASSERT_TRUE(connect_presence(presence, paths()));
  // A header whose payload never comes.
  presence.transfer_deadline = test::kSilentDiscordDeadline;
  std::vector<std::uint8_t> header = test::discord_frame_bytes(1, "{}");
  // Keeping only the first 8 bytes sends the header and never its payload.
  header.resize(8);
  discord.send_raw(header);
  auto read = read_frame(presence);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "Discord IPC timeout/disconnect");
}

TEST_F(ClientTest, FailsTheNextTransferAfterThePeerClosesWithoutDying) {
  FakeDiscord discord(dir_.file("discord-ipc-0"));
  PresenceClient presence = client();
  ASSERT_TRUE(connect_presence(presence, paths()));
  discord.drop_connection();
  ASSERT_TRUE(discord.wait_for_disconnect());
  // The first send may still land in the socket buffer; the ones after it meet the closed peer
  // (EPIPE, which would be SIGPIPE for this very test process without MSG_NOSIGNAL).
  Result<void> sent;
  // Stops at the first failed send, trying at most three times.
  for (int i = 0; i < 3 && sent; ++i) sent = set_activity(presence, {{"details", "x"}});
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), "Discord IPC timeout/disconnect");
  auto read = read_frame(presence);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "Discord IPC timeout/disconnect");
}

TEST_F(ClientTest, RefusesATransferWithoutAConnection) {
  PresenceClient presence = client();
  // No connect_presence call was made, so the send fails with the not-connected text rather than
  // the time-out one.
  auto sent = set_activity(presence, nullptr);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), "Discord не подключён");
}

}  // namespace
}  // namespace qm::presence_ipc
