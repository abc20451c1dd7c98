/*
 * Checks how BridgeRouter treats messages that a page posts to it. The fixture builds one router
 * from the key "k3y", an EchoDelegate, a lambda that hands out a RecordingWindow, and the event
 * list {"game-job"}. send() feeds one raw message with its page origin and captures at most one
 * reply envelope, while call() builds a well-formed keyed message. A message without the right key
 * gets no reply at all. A keyed message, or one that cannot be read, is answered exactly once,
 * either by the delegate ("cmd"), by the window and event handlers ("host"), or with a refusal.
 */
#include "shell/api/bridge_router.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace qm::shell {
namespace {

// The origin every test posts from unless it passes another one; RefusesEveryCallFromAnotherOrigin
// shows that any other origin is refused.
constexpr char kPage[] = "quelmarin://localhost/";

// Records the name of each window operation that reaches it, in order, so a test can see which
// calls got through. start_dragging always fails, to show that a controller's error text comes
// back as the envelope's error.
class RecordingWindow : public WindowController {
 public:
  std::vector<std::string> calls;
  // Flips on each toggle_maximize, so after the single toggle in
  // GrantsOnlyTheWindowOperationsOfThePage, window.isMaximized answers true.
  bool maximized = false;

  Result<void> show() override { return record("show"); }
  Result<void> hide() override { return record("hide"); }
  bool is_minimized() override { return false; }
  Result<void> unminimize() override { return record("unminimize"); }
  Result<void> set_focus() override { return record("set_focus"); }
  Result<bool> is_focused() override { return false; }
  Result<void> minimize() override { return record("minimize"); }
  Result<void> toggle_maximize() override {
    maximized = !maximized;
    return record("toggle_maximize");
  }
  bool is_maximized() override { return maximized; }
  Result<void> close() override { return record("close"); }
  Result<void> start_dragging() override { return fail("Нет нажатия кнопки"); }

 private:
  // Returns an empty Result, which is success with no value; the router answers that as
  // {"ok":true,"value":null}.
  Result<void> record(std::string name) {
    calls.push_back(std::move(name));
    return {};
  }
};

// Claims only "game_status". It returns false for every other name, and the router then answers
// "Command <name> not found".
class EchoDelegate : public AppDelegate {
 public:
  std::vector<std::string> dispatched;

  bool dispatch(Call& call) override {
    // The comparison is exact, so "Game_status", "game_status " and "game_statu" all fall through
    // to not found.
    if (call.name != "game_status") return false;
    dispatched.push_back(call.args_json);
    // The value is raw JSON; the router places it unchanged after "value":.
    call.responder.ok("{\"state\":\"STOPPED\"}");
    return true;
  }
  CloseDecision on_close_requested(std::string_view) override { return CloseDecision::kAllow; }
  void on_destroyed(std::string_view) override {}
  void on_tray_menu(std::string_view) override {}
  void on_tray_icon(TrayIconEvent) override {}
  void on_second_instance(std::vector<std::string>, std::string) override {}
  Result<void> setup(std::shared_ptr<ShellHandle>) override { return {}; }
};

class BridgeRouterTest : public testing::Test {
 protected:
  RecordingWindow window;
  EchoDelegate delegate;
  // The {"game-job"} list sets which events a page may subscribe to;
  // ListensOnlyToEventsThatArePushed shows that host:window-resized is accepted as well.
  BridgeRouter router{"k3y", delegate, [this] { return &window; }, {"game-job"}};

  // std::nullopt means the router dropped the message and never called the reply callback.
  std::optional<std::string> send(const std::string& message, const std::string& page = kPage) {
    std::optional<std::string> reply;
    int replies = 0;
    router.handle(message, page, [&](std::string envelope) {
      reply = std::move(envelope);
      ++replies;
    });
    // Counting the replies catches a router that answers one message twice.
    EXPECT_LE(replies, 1);
    return reply;
  }

  // Builds the message by concatenating text: args is inserted raw and must already be valid JSON,
  // and kind and name are not escaped.
  std::optional<std::string> call(const std::string& kind, const std::string& name,
                                  const std::string& args = "{}") {
    return send(R"({"key":"k3y","kind":")" + kind + R"(","name":")" + name + R"(","args":)" + args +
                "}");
  }
};

TEST_F(BridgeRouterTest, DropsMessagesWithoutTheKey) {
  // A wrong key, a missing key, a non-string key, and a message that is not an object all get no
  // answer at all.
  for (const char* message :
       {R"({"key":"other","kind":"cmd","name":"game_status","args":{}})",
        R"({"kind":"cmd","name":"game_status","args":{}})", R"({"key":7,"kind":"cmd"})", "[]"}) {
    EXPECT_EQ(send(message), std::nullopt) << message;
  }
  EXPECT_TRUE(delegate.dispatched.empty());
}

// The page waits for every message it posts; one the strict reader refuses (a lone surrogate in a
// pasted password, for one) is answered once with the refusal, and never dispatched.
TEST_F(BridgeRouterTest, AnswersEveryMessageItCannotRead) {
  // A keyed prefix that still lacks the args value and the closing brace; each case below appends
  // a broken part.
  const std::string call_with = R"({"key":"k3y","kind":"cmd","name":"game_status","args":)";
  // The cases are: not JSON, a lone high surrogate, a lone low surrogate, a raw 0xff byte (invalid
  // UTF-8), a duplicate key, 200 levels of nesting, and text after the object.
  const std::string messages[] = {
      std::string("not json"),
      call_with + R"({"password":"ab\ud800"}})",
      call_with + R"({"password":"\udc00"}})",
      call_with + "{\"password\":\"\xff\"}}",
      call_with + R"({"a":1,"a":2}})",
      call_with + std::string(200, '[') + std::string(200, ']') + "}",
      R"({"key":"k3y","kind":"cmd","name":"game_status","args":{}} trailing)"};
  for (const std::string& message : messages) {
    // Even "not json", which carries no key, is answered. An unreadable message gets the refusal,
    // while a readable one with the wrong key is dropped.
    EXPECT_EQ(send(message), R"({"ok":false,"error":"invalid message"})") << message;
  }
  EXPECT_TRUE(delegate.dispatched.empty());
}

// A message with the right key is the page's own and the page waits for its answer: one whose kind
// or name is missing or not a string is refused once, never dropped and never dispatched.
TEST_F(BridgeRouterTest, RefusesAMessageOfThePageWithoutAKindOrName) {
  // Each of these has the right key, so it is answered instead of dropped like the cases in
  // DropsMessagesWithoutTheKey.
  for (const char* message : {R"({"key":"k3y","name":"game_status","args":{}})",
                              R"({"key":"k3y","kind":7,"name":"game_status"})",
                              R"({"key":"k3y","kind":null,"name":"game_status"})",
                              R"({"key":"k3y","kind":"cmd","args":{}})",
                              R"({"key":"k3y","kind":"cmd","name":["game_status"]})",
                              R"({"key":"k3y","kind":"host","name":{}})", R"({"key":"k3y"})"}) {
    EXPECT_EQ(send(message), R"({"ok":false,"error":"invalid message"})") << message;
  }
  EXPECT_TRUE(delegate.dispatched.empty());
  // The "host" case whose name is an object never reaches the window either.
  EXPECT_TRUE(window.calls.empty());
}

TEST_F(BridgeRouterTest, RoutesCommandsToTheCore) {
  EXPECT_EQ(call("cmd", "game_status", R"({"runtime":"x"})"),
            R"({"ok":true,"value":{"state":"STOPPED"}})");
  EXPECT_EQ(delegate.dispatched, std::vector<std::string>{R"({"runtime":"x"})"});
  // With args left out, the delegate receives "{}".
  EXPECT_EQ(send(R"({"key":"k3y","kind":"cmd","name":"game_status"})"),
            R"({"ok":true,"value":{"state":"STOPPED"}})");
  EXPECT_EQ(delegate.dispatched.back(), "{}");
}

TEST_F(BridgeRouterTest, RefusesUnknownCommandsByName) {
  // Names must match exactly; an empty name is refused too, and the error echoes the name as sent.
  for (const char* name : {"Game_status", "game_status ", "game_statu", ""}) {
    EXPECT_EQ(call("cmd", name),
              std::string(R"({"ok":false,"error":"Command )") + name + R"( not found"})");
  }
}

// Only six window operations are open to the page. The rest are refused by ACL even though
// RecordingWindow implements show, unminimize and set_focus.
TEST_F(BridgeRouterTest, GrantsOnlyTheWindowOperationsOfThePage) {
  struct Case {
    std::string name;
    std::string reply;
  };
  const Case cases[] = {
      {"window.minimize", R"({"ok":true,"value":null})"},
      {"window.toggleMaximize", R"({"ok":true,"value":null})"},
      {"window.isMaximized", R"({"ok":true,"value":true})"},
      {"window.hide", R"({"ok":true,"value":null})"},
      {"window.close", R"({"ok":true,"value":null})"},
      {"window.startDragging", R"({"ok":false,"error":"Нет нажатия кнопки"})"},
      {"window.show", R"({"ok":false,"error":"Command window.show not allowed by ACL"})"},
      {"window.unminimize",
       R"({"ok":false,"error":"Command window.unminimize not allowed by ACL"})"},
      {"window.setFocus", R"({"ok":false,"error":"Command window.setFocus not allowed by ACL"})"},
      {"window.setSize", R"({"ok":false,"error":"Command window.setSize not allowed by ACL"})"},
      {"window.setTitle", R"({"ok":false,"error":"Command window.setTitle not allowed by ACL"})"},
      {"opener.open", R"({"ok":false,"error":"Command opener.open not allowed by ACL"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(call("host", c.name), c.reply) << c.name;
  // Only four calls were recorded: isMaximized and a failing startDragging record nothing, and
  // refused names never reach the window.
  EXPECT_EQ(window.calls,
            (std::vector<std::string>{"minimize", "toggle_maximize", "hide", "close"}));
}

TEST_F(BridgeRouterTest, RefusesEveryCallFromAnotherOrigin) {
  // The origin must match exactly: "localhostx" shows a mere prefix match is not enough, and a
  // loopback http page is refused as well.
  for (const char* page : {"http://127.0.0.1:8000/", "quelmarin://localhostx/", "about:blank"}) {
    // A command from a foreign origin gets the same ACL refusal text as a denied host operation.
    EXPECT_EQ(send(R"({"key":"k3y","kind":"cmd","name":"game_status","args":{}})", page),
              R"({"ok":false,"error":"Command game_status not allowed by ACL"})");
    EXPECT_EQ(send(R"({"key":"k3y","kind":"host","name":"window.close","args":{}})", page),
              R"({"ok":false,"error":"Command window.close not allowed by ACL"})");
  }
  EXPECT_TRUE(delegate.dispatched.empty());
  EXPECT_TRUE(window.calls.empty());
}

// event.listen and event.unlisten add and remove one subscription; reset_listeners clears them all
// without a message.
TEST_F(BridgeRouterTest, KeepsThePageSubscriptions) {
  EXPECT_FALSE(router.has_listener("game-job"));
  EXPECT_EQ(call("host", "event.listen", R"({"event":"game-job"})"), R"({"ok":true,"value":null})");
  EXPECT_TRUE(router.has_listener("game-job"));
  EXPECT_EQ(call("host", "event.unlisten", R"({"event":"game-job"})"),
            R"({"ok":true,"value":null})");
  EXPECT_FALSE(router.has_listener("game-job"));
  call("host", "event.listen", R"({"event":"game-job"})");
  router.reset_listeners();
  EXPECT_FALSE(router.has_listener("game-job"));
}

// Subscriptions exist only for events that are ever pushed, so a page cannot grow the set.
TEST_F(BridgeRouterTest, ListensOnlyToEventsThatArePushed) {
  // host:window-resized is accepted although it is not in the fixture's list; kWindowResizedEvent
  // names it.
  EXPECT_EQ(call("host", "event.listen", R"({"event":"host:window-resized"})"),
            R"({"ok":true,"value":null})");
  EXPECT_TRUE(router.has_listener(kWindowResizedEvent));
  // All 1000 unknown names are refused with "no such event" and none is stored, so the
  // subscription set stays bounded.
  for (int i = 0; i < 1000; ++i) {
    const std::string event = "event-" + std::to_string(i);
    EXPECT_EQ(
        call("host", "event.listen", R"({"event":")" + event + R"("})"),
        R"({"ok":false,"error":"invalid args `event` for command `event.listen`: no such event"})");
    ASSERT_FALSE(router.has_listener(event));
  }
  // Case, a trailing space and an empty name each make the event unknown.
  for (const char* event : {"Game-job", "game-job ", ""}) {
    EXPECT_NE(call("host", "event.listen", R"({"event":")" + std::string(event) + R"("})"),
              R"({"ok":true,"value":null})");
    EXPECT_FALSE(router.has_listener(event));
  }
  // Unlistening an event that was never subscribed still succeeds.
  EXPECT_EQ(call("host", "event.unlisten", R"({"event":"event-1"})"),
            R"({"ok":true,"value":null})");
}

// Each key is 64 lowercase hex characters, and two calls give different keys.
TEST(BridgeKey, IsFreshHexPerCall) {
  std::string a = make_bridge_key();
  std::string b = make_bridge_key();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace qm::shell
