/*
 * Runs the device sign-in cases over whichever credential store a test program supplies. The
 * fixture wraps that store in an observer and points a configuration at the loopback server. Each
 * case scripts the server's replies in the order the flow will ask for them, then drives
 * operations through `run` or `run_async`. It checks the replies, the requests the server
 * recorded, the stored record and the signed-in account. Helpers that take the raw store write
 * past the observer, so the observer's write log and its failing loads cover only the flow and the
 * helpers that use `store_`.
 */
#include "tests/support/device_flow_cases.h"

#include <nlohmann/json.hpp>

#include "device/credential.h"
#include "device/device_label.h"
#include "device/device_request.h"
#include "device/messages.h"
#include "tests/support/fake_backend.h"
#include "tests/support/test_config.h"
#include "tests/support/wait.h"

namespace qm::test {

using account::BackendReply;
using device::DeviceOperation;
using device::StoredDevice;
namespace fake = fake_backend;

// Members start in declaration order: the raw store comes from the already-built `flow_store_`,
// `config_` needs the running `server_`, and `target_` is derived from `config_`; `context_` is
// built last from these members.
DeviceFlowFixture::DeviceFlowFixture(std::unique_ptr<FlowStore> store)
    : flow_store_(std::move(store)),
      raw_store_(flow_store_->store()),
      store_(raw_store_),
      config_(make_config(server_)),
      target_(device::device_credential_target(config_.backend_base)) {}

void DeviceFlowFixture::SetUp() {
  // A store that outlives one case (a keyring) may hold an item of an earlier one.
  ASSERT_TRUE(raw_store_.remove(target_, platform::Prompt::kDeny));
}

Result<BackendReply> DeviceFlowFixture::run(DeviceOperation operation,
                                            std::optional<std::string> username,
                                            std::optional<std::string> password) {
  // Every fixture call shares one `context_`, and so one runtime and one signed-in cell, across
  // the steps of a case.
  return device::device_request(context_, operation, username, password);
}

std::future<Result<BackendReply>> DeviceFlowFixture::run_async(DeviceOperation operation) {
  // The future from std::async blocks in its destructor until the call ends, so a case that drops
  // one still waits for its operation.
  return std::async(std::launch::async, [this, operation] { return run(operation); });
}

void DeviceFlowFixture::point_at(const std::string& base) {
  // The target depends on the backend base, so it is derived again and cleared in the raw store
  // before the case stores anything there.
  config_ = make_config(base);
  target_ = device::device_credential_target(config_.backend_base);
  ASSERT_TRUE(raw_store_.remove(target_, platform::Prompt::kDeny));
}

StoredDevice DeviceFlowFixture::approved() const {
  // The record a completed approval should leave: the fake device's id and credential under this
  // configuration's backend base.
  return {fake::kDeviceId, fake::kDeviceCredential, config_.backend_base, false};
}

std::optional<StoredDevice> DeviceFlowFixture::stored() {
  // Expects the load itself to succeed; an empty optional means nothing is stored under the
  // target.
  return device::load_device_credential(store_, target_, platform::Prompt::kDeny).value();
}

void DeviceFlowFixture::store(const StoredDevice& device) {
  // Writes through the observer, so the write shows up in `store_.writes()`.
  ASSERT_TRUE(device::store_device_credential(store_, target_, device));
}

void DeviceFlowFixture::put_raw(const std::string& bytes) {
  // Stores the bytes without the flow's record encoding, for contents the flow cannot parse.
  ASSERT_TRUE(raw_store_.store(target_, device::messages::kCredentialLabel, bytes));
}

void DeviceFlowFixture::begin() {
  // Only the registration is scripted, so this leaves a pending device in the runtime and nothing
  // in the store.
  server_.enqueue("POST", fake::kDevicesPath, fake::registered_device());
  ASSERT_EQ(run(DeviceOperation::kBegin, "steve", "pw").value().status, 201);
}

std::size_t DeviceFlowFixture::requests_to(const std::string& path) {
  // Counts every request the server received at `path`, whatever its method.
  return server_.requests_to(path).size();
}

// gtest calls this to print the parameter of a parameterized case.
void PrintTo(const StoreUnderTest& store, std::ostream* out) { *out << store.name; }

namespace {

using namespace device;

// One account's whole life: register, poll while pending, poll into approval, restore in a fresh
// runtime, and log out.
TEST_P(DeviceFlow, SignsInByApprovalRestoresAtTheNextStartAndSignsOut) {
  server_.enqueue("POST", fake::kDevicesPath, fake::registered_device());
  auto begun = run(DeviceOperation::kBegin, "steve", "pw");
  ASSERT_TRUE(begun) << begun.error();
  // Only the link and its expiry reach the page.
  EXPECT_EQ(*begun,
            (BackendReply{
                201, {{"expiresAt", fake::kExpiresAt}, {"telegramDeepLink", fake::kDeepLink}}}));
  // The dumped body is searched as text, so a secret nested at any depth would still be found.
  const std::string page_text = begun->body.dump();
  for (const auto& secret : {fake::kDeviceCredential, fake::kDeviceId, fake::kPollingToken}) {
    EXPECT_EQ(page_text.find(secret), std::string::npos);
  }
  auto registration = server_.requests().back();
  EXPECT_EQ(registration.body,
            nlohmann::json({{"label", device_label()}, {"password", "pw"}, {"username", "steve"}})
                .dump());
  // The registration carries the user name and password in its body and is sent without a bearer
  // token.
  EXPECT_EQ(registration.header("Authorization"), std::nullopt);
  EXPECT_FALSE(stored()) << "nothing is stored before the approval";
  EXPECT_EQ(items(), 0);

  server_.enqueue("GET", fake::kDevicePath, fake::approval_state("PENDING"));
  EXPECT_EQ(run(DeviceOperation::kPoll).value(), (BackendReply{200, {{"state", "PENDING"}}}));
  // While the device is pending, polls authenticate with the polling token, not the device
  // credential.
  EXPECT_EQ(server_.requests().back().header("Authorization"), "Bearer " + fake::kPollingToken);

  server_.enqueue("GET", fake::kDevicePath, fake::approval_state("TRUSTED"));
  // Both replies are queued in the order the flow asks for them: the poll that sees TRUSTED is
  // followed by an authentication.
  server_.enqueue("POST", fake::kAuthenticatePath, fake::authenticated("steve_01"));
  auto polled = run(DeviceOperation::kPoll);
  ASSERT_TRUE(polled) << polled.error();
  EXPECT_EQ(polled->status, 200);
  EXPECT_EQ(polled->body["username"], "steve_01");
  // The authentication request uses the device credential, the same value that is then stored.
  EXPECT_EQ(server_.requests().back().header("Authorization"), "Bearer " + fake::kDeviceCredential);
  EXPECT_EQ(stored(), approved());
  EXPECT_EQ(require_trusted_device(store_, config_.backend_base).value(), approved());
  EXPECT_EQ(items(), 1);
  EXPECT_EQ(signed_in_.current(), "steve_01");
  // A successful approval ends the pending device, so a further poll has nothing to ask about.
  EXPECT_EQ(run(DeviceOperation::kPoll).error(), messages::kNoPendingDevice);

  // A new start: a fresh runtime signs in from the stored credential.
  DeviceRuntime next_start;
  // A new runtime and account cell, but the same store and configuration: the only thing carried
  // over is the stored credential.
  SignedInCell next_account;
  DeviceContext next{config_, store_, next_account, next_start};
  server_.enqueue("POST", fake::kAuthenticatePath, fake::authenticated("steve_01"));
  auto restored = device_request(next, DeviceOperation::kRestore, std::nullopt, std::nullopt);
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_EQ(restored->body["username"], "steve_01");
  EXPECT_EQ(next_account.current(), "steve_01");

  // A 204 to the revocation lets logout remove the record; the reply to the page is still 200 with
  // loggedOut.
  server_.enqueue("POST", fake::kRevokePath, json_reply(204, ""));
  EXPECT_EQ(device_request(next, DeviceOperation::kLogout, std::nullopt, std::nullopt).value(),
            (BackendReply{200, {{"loggedOut", true}}}));
  EXPECT_EQ(server_.requests().back().path(), fake::kRevokePath);
  EXPECT_FALSE(next_account.current());
  EXPECT_EQ(items(), 0);
}

TEST_P(DeviceFlow, BeginChecksTheRegistration) {
  // Builds a complete registration body, then lets `change` alter one field before it is sent as a
  // 201.
  auto registration = [](auto change) {
    nlohmann::json body = {{"deviceId", fake::kDeviceId},
                           {"deviceCredential", fake::kDeviceCredential},
                           {"pollingToken", fake::kPollingToken},
                           {"telegramDeepLink", fake::kDeepLink},
                           {"expiresAt", fake::kExpiresAt}};
    change(body);
    return json_reply(201, body.dump());
  };
  server_.enqueue("POST", fake::kDevicesPath,
                  registration([](auto& b) { b["deviceCredential"] = std::string(42, 'c'); }));
  EXPECT_EQ(run(DeviceOperation::kBegin, "steve", "pw").error(), messages::kInvalidDeviceResponse);
  server_.enqueue("POST", fake::kDevicesPath,
                  registration([](auto& b) { b["deviceId"] = "device-7"; }));
  EXPECT_EQ(run(DeviceOperation::kBegin, "steve", "pw").error(), messages::kInvalidDeviceResponse);
  // A refused registration leaves no pending device behind.
  EXPECT_EQ(run(DeviceOperation::kPoll).error(), messages::kNoPendingDevice);

  server_.enqueue("POST", fake::kDevicesPath, registration([](auto& b) { b.erase("expiresAt"); }));
  // A missing expiry is passed on as null instead of failing, and an empty password is not treated
  // as a missing one.
  EXPECT_EQ(run(DeviceOperation::kBegin, "steve", "").value(),
            (BackendReply{201, {{"expiresAt", nullptr}, {"telegramDeepLink", fake::kDeepLink}}}));

  server_.enqueue("POST", fake::kDevicesPath, json_reply(403, R"({"code":"DEVICE_LIMIT"})"));
  // A non-2xx registration reply reaches the page with its status and body unchanged.
  EXPECT_EQ(run(DeviceOperation::kBegin, "steve", "pw").value(),
            (BackendReply{403, {{"code", "DEVICE_LIMIT"}}}));
  EXPECT_EQ(run(DeviceOperation::kPoll).error(), messages::kNoPendingDevice)
      << "a new begin drops the old";
}

TEST_P(DeviceFlow, PollPassesThroughAnythingButAnApproval) {
  begin();
  // A lower-case state, another state, and a TRUSTED body under status 410 are none of them an
  // approval. Each is passed through, and no authentication is attempted.
  for (auto reply : {fake::approval_state("trusted"), fake::approval_state("REVOKED"),
                     json_reply(410, R"({"code":"DEVICE_EXPIRED","state":"TRUSTED"})")}) {
    server_.enqueue("GET", fake::kDevicePath, reply);
    auto polled = run(DeviceOperation::kPoll);
    ASSERT_TRUE(polled);
    EXPECT_EQ(polled->status, reply.status);
  }
  EXPECT_EQ(requests_to(fake::kAuthenticatePath), 0u);

  // Approved, but the authentication fails: the pending device stays for another try.
  for (auto answer : {json_reply(401, "{}"), fake::authenticated("Steve")}) {
    server_.enqueue("GET", fake::kDevicePath, fake::approval_state("TRUSTED"));
    server_.enqueue("POST", fake::kAuthenticatePath, answer);
    EXPECT_EQ(run(DeviceOperation::kPoll).error(), messages::kDeviceNoLongerTrusted);
  }
  EXPECT_FALSE(stored());
  EXPECT_FALSE(signed_in_.current());
  // The pending device survived both failed authentications, so polling still works.
  server_.enqueue("GET", fake::kDevicePath, fake::approval_state("PENDING"));
  EXPECT_TRUE(run(DeviceOperation::kPoll));
}

TEST_P(DeviceFlow, RestoreOutcomes) {
  // A record marked as awaiting revocation, which restore must revoke instead of using for
  // sign-in.
  StoredDevice pending_revoke = approved();
  pending_revoke.revoke_pending = true;
  const struct {
    const char* name;
    std::optional<StoredDevice> stored;
    std::string path;
    Reply answer;
    // Each row gives the stored record, the one request to script (an empty path means none), its
    // reply, and the expected outcome. The `kept` column says whether the record survives.
    std::optional<BackendReply> reply;  // none: fails with `error`
    std::string error;
    bool kept;
  } cases[] = {
      {"nothing stored", std::nullopt, "", {}, BackendReply{200, nullptr}, "", false},
      {"refused 401", approved(), fake::kAuthenticatePath, json_reply(401, ""),
       BackendReply{200, nullptr}, "", false},
      {"unknown 404", approved(), fake::kAuthenticatePath, json_reply(404, ""),
       BackendReply{200, nullptr}, "", false},
      {"down 503", approved(), fake::kAuthenticatePath, json_reply(503, R"({"code":"X"})"),
       BackendReply{503, {{"code", "X"}}}, "", true},
      {"no account", approved(), fake::kAuthenticatePath, json_reply(200, "{}"), std::nullopt,
       std::string(messages::kInvalidAccountResponse), true},
      {"revoked now", pending_revoke, fake::kRevokePath, json_reply(204, ""),
       BackendReply{200, nullptr}, "", false},
      {"revocation refused", pending_revoke, fake::kRevokePath, json_reply(500, ""),
       BackendReply{200, nullptr}, "", true},
  };
  for (const auto& c : cases) {
    // Clears through the observer so each row starts empty even after a row that kept its record.
    ASSERT_TRUE(store_.remove(target_, platform::Prompt::kDeny));
    if (c.stored) store(*c.stored);
    if (!c.path.empty()) server_.enqueue("POST", c.path, c.answer);
    // Every row starts signed in, and every outcome must leave the account signed out.
    signed_in_.sign_in("before");
    auto restored = run(DeviceOperation::kRestore);
    if (c.reply) {
      EXPECT_EQ(restored.value(), *c.reply) << c.name;
    } else {
      EXPECT_EQ(restored.error(), c.error) << c.name;
    }
    EXPECT_EQ(stored().has_value(), c.kept) << c.name;
    EXPECT_FALSE(signed_in_.current()) << c.name;
  }
}

TEST_P(DeviceFlow, BeginRevokesTheOldDeviceFirst) {
  // Begin must first revoke the stored device; a 500 blocks the registration and leaves the record
  // marked for a later revocation.
  store(approved());
  server_.enqueue("POST", fake::kRevokePath, json_reply(500, ""));
  EXPECT_EQ(run(DeviceOperation::kBegin, "steve", "pw").error(),
            messages::kPreviousRevocationPending);
  ASSERT_TRUE(stored());
  EXPECT_TRUE(stored()->revoke_pending);
  EXPECT_EQ(requests_to(fake::kDevicesPath), 0u);

  // Its revocation now goes through; the missing user name is noticed only afterwards.
  signed_in_.sign_in("steve_01");
  server_.enqueue("POST", fake::kRevokePath, json_reply(204, ""));
  // The revocation succeeds this time, which removes the record and signs out before the missing
  // user name is reported.
  EXPECT_EQ(run(DeviceOperation::kBegin, std::nullopt, "pw").error(), messages::kMissingUsername);
  EXPECT_FALSE(stored());
  EXPECT_FALSE(signed_in_.current());
  // With nothing stored any more, no revocation is needed and the missing password is reported at
  // once.
  EXPECT_EQ(run(DeviceOperation::kBegin, "steve").error(), messages::kMissingPassword);
}

TEST_P(DeviceFlow, LogoutAndCancel) {
  // Cancel with nothing pending changes nothing.
  store(approved());
  signed_in_.sign_in("steve_01");
  // With no pending device, cancel leaves the stored record and the account alone, yet still
  // answers with cancelled.
  EXPECT_EQ(run(DeviceOperation::kCancel).value(), (BackendReply{200, {{"cancelled", true}}}));
  EXPECT_EQ(signed_in_.current(), "steve_01");

  // Logout while the revocation does not get through: marked, kept for the next start.
  server_.enqueue("POST", fake::kRevokePath, json_reply(503, ""));
  // Logout signs out locally even when revocation fails; the record stays, marked for revocation.
  EXPECT_EQ(run(DeviceOperation::kLogout).value(), (BackendReply{200, {{"loggedOut", true}}}));
  EXPECT_FALSE(signed_in_.current());
  ASSERT_TRUE(stored());
  EXPECT_TRUE(stored()->revoke_pending);

  server_.enqueue("POST", fake::kRevokePath, json_reply(204, ""));
  EXPECT_EQ(run(DeviceOperation::kLogout).value(), (BackendReply{200, {{"loggedOut", true}}}));
  EXPECT_FALSE(stored());
  // The revocation authenticates with the device credential itself.
  EXPECT_EQ(server_.requests().back().header("Authorization"), "Bearer " + fake::kDeviceCredential);

  // Cancel of a pending device: written as awaiting revocation, revoked, forgotten.
  begin();
  server_.enqueue("POST", fake::kRevokePath, json_reply(404, ""));
  // A 404 to the revocation counts as done, so the cancelled device is forgotten.
  EXPECT_EQ(run(DeviceOperation::kCancel).value(), (BackendReply{200, {{"loggedOut", true}}}));
  EXPECT_FALSE(stored());
  auto writes = store_.writes();
  ASSERT_GE(writes.size(), 2u);
  // The write before the final removal is the pending device recorded as awaiting revocation, so a
  // crash in between would still leave it to be revoked.
  EXPECT_EQ(parse_stored_device(writes[writes.size() - 2].secret.value()).value().revoke_pending,
            true);
  EXPECT_EQ(run(DeviceOperation::kPoll).error(), messages::kNoPendingDevice);

  // Logout with nothing at all.
  EXPECT_EQ(run(DeviceOperation::kLogout).value(), (BackendReply{200, {{"loggedOut", true}}}));
}

TEST_P(DeviceFlow, LogoutWhileOffline) {
  // A port with nothing listening, so every request to this backend fails to connect.
  ClosedPort closed;
  point_at("http://127.0.0.1:" + std::to_string(closed.port()) + "/");
  store(approved());
  signed_in_.sign_in("steve_01");
  // With the backend unreachable, logout still succeeds for the page and keeps the record marked
  // for revocation.
  EXPECT_EQ(run(DeviceOperation::kLogout).value(), (BackendReply{200, {{"loggedOut", true}}}));
  EXPECT_FALSE(signed_in_.current());
  ASSERT_TRUE(stored());
  EXPECT_TRUE(stored()->revoke_pending);
}

// A credential that can neither be used nor revoked must not lock the player out: "begin" and
// "logout" remove it; loading and "restore" leave it alone; an unavailable store removes nothing.
TEST_P(DeviceFlow, UnusableCredentialIsRemovedByBeginAndLogout) {
  // A parseable record whose endpoint does not match this backend base.
  StoredDevice other_base = approved();
  other_base.endpoint = "https://other.test/";
  const struct {
    const char* name;
    std::optional<std::string> bytes;  // stored as they are; none: `other_base`
  } cases[] = {
      {"no JSON", "{not json"},
      {"a NUL inside", std::string("{\"deviceId\":\0}", 14)},
      {"longer than a record may be", std::string(2561, ' ')},
      {"another backend's device", std::nullopt},
  };
  for (const auto& c : cases) {
    auto put_bad = [&] {
      if (c.bytes) {
        put_raw(*c.bytes);
      } else {
        store(other_base);
      }
    };
    put_bad();
    if (c.bytes) {
      // Only the raw-bytes rows fail at loading; the other-backend record loads and is refused
      // only by the flow.
      EXPECT_EQ(load_device_credential(store_, target_, platform::Prompt::kDeny).error(),
                messages::kInvalidSecureCredential)
          << c.name;
    }
    EXPECT_EQ(run(DeviceOperation::kRestore).error(), messages::kInvalidSecureCredential) << c.name;
    EXPECT_EQ(items(), 1) << c.name << ": loading and restoring keep it";

    server_.enqueue("POST", fake::kDevicesPath, fake::registered_device());
    // No revocation is scripted here: begin drops the unusable record without trying to revoke it,
    // then registers.
    EXPECT_EQ(run(DeviceOperation::kBegin, "steve", "pw").value().status, 201) << c.name;
    EXPECT_EQ(items(), 0) << c.name;

    // Cancelling the new pending device is what sends a revocation, once per row.
    run(DeviceOperation::kCancel).value();
    put_bad();
    EXPECT_EQ(run(DeviceOperation::kLogout).value(), (BackendReply{200, {{"loggedOut", true}}}))
        << c.name;
    EXPECT_EQ(items(), 0) << c.name;
  }
  // One revocation per row, all from the cancels, so no unusable credential was ever sent to the
  // backend.
  EXPECT_EQ(requests_to(fake::kRevokePath), std::size(cases))
      << "only the pending devices were revoked";

  store(approved());
  // With loads failing, begin and logout both stop before touching the record, which is then still
  // intact.
  store_.fail_loads(true);
  EXPECT_EQ(run(DeviceOperation::kBegin, "steve", "pw").error(), messages::kStorageUnavailable);
  EXPECT_EQ(run(DeviceOperation::kLogout).error(), messages::kStorageUnavailable);
  store_.fail_loads(false);
  EXPECT_EQ(stored(), approved());
}

TEST_P(DeviceFlow, OperationsRunOneAtATimeInArrivalOrder) {
  begin();
  auto gate = std::make_shared<Gate>();
  auto held = fake::approval_state("PENDING");
  // The gate holds this reply until the case opens it, keeping the first poll in flight.
  held.gate = gate;
  server_.enqueue("GET", fake::kDevicePath, held);
  server_.enqueue("GET", fake::kDevicePath, fake::approval_state("PENDING"));

  auto first = run_async(DeviceOperation::kPoll);
  // Waits until the first poll's request has reached the server before starting the second.
  ASSERT_TRUE(wait_until([&] { return requests_to(fake::kDevicePath) == 1; }));
  auto second = run_async(DeviceOperation::kPoll);
  // Two operations counted while only one request arrived means the second is queued behind the
  // first.
  ASSERT_TRUE(wait_until([&] { return devices_.operations_in_progress() == 2; }));
  EXPECT_EQ(requests_to(fake::kDevicePath), 1u) << "the second poll waits for the first";
  gate->open();
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(second.get());
  EXPECT_EQ(requests_to(fake::kDevicePath), 2u);
}

TEST_P(DeviceFlow, CancelDuringAnApprovedPollWins) {
  begin();
  auto gate = std::make_shared<Gate>();
  // Holding the authentication reply keeps the poll inside its approved phase while the cancel
  // arrives.
  auto held = fake::authenticated("steve_01");
  held.gate = gate;
  server_.enqueue("GET", fake::kDevicePath, fake::approval_state("TRUSTED"));
  server_.enqueue("POST", fake::kAuthenticatePath, held);
  server_.enqueue("POST", fake::kRevokePath, json_reply(204, ""));

  auto poll = run_async(DeviceOperation::kPoll);
  ASSERT_TRUE(wait_until([&] { return requests_to(fake::kAuthenticatePath) == 1; }));
  auto cancel = run_async(DeviceOperation::kCancel);
  ASSERT_TRUE(wait_until([&] { return devices_.operations_in_progress() == 2; }));
  gate->open();

  // The cancel wins: the poll reports cancellation, no account is signed in, and the device is
  // revoked and removed.
  EXPECT_EQ(poll.get().error(), messages::kLoginCancelled);
  EXPECT_EQ(cancel.get().value(), (BackendReply{200, {{"loggedOut", true}}}));
  EXPECT_FALSE(signed_in_.current());
  EXPECT_FALSE(stored());
  EXPECT_EQ(items(), 0);
  EXPECT_EQ(requests_to(fake::kRevokePath), 1u);
  // Any record written during the race was already marked for revocation, so no usable credential
  // was ever stored.
  for (const auto& write : store_.writes()) {
    if (write.secret) {
      EXPECT_TRUE(parse_stored_device(*write.secret).value().revoke_pending);
    }
  }
}

TEST_P(DeviceFlow, RefusesABadBackendBaseBeforeAnything) {
  // A base with a path is refused before the operation is counted as in progress.
  config_.backend_base = "https://api.quelmarin.test/path";
  EXPECT_EQ(run(DeviceOperation::kRestore).error(), messages::kInvalidBackendEndpoint);
  EXPECT_EQ(devices_.operations_in_progress(), 0u);
}

}  // namespace
}  // namespace qm::test
