#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "platform/environment.h"
#include "tests/support/launcher_process.h"
#include "tests/support/run_process.h"
#include "tests/support/wait.h"

namespace qm::test {
namespace {

// Lays out, at fixed places of the fixture page, what a right click can land on: two text
// fields (the first holding a code), a line of text, a picture and a link. A right click selects
// the code or the line it lands on before the engine builds its menu, as a player would have
// selected them; the page reports the element each right click reached and what the second field
// receives.
constexpr char kTargetsScript[] = R"JS((function () {
  const report = (m) => window.webkit.messageHandlers.qmtest.postMessage(String(m));
  const place = (element, left, top) => {
    element.style.cssText =
      `position:fixed;left:${left}px;top:${top}px;width:300px;height:40px;margin:0;display:block`;
    document.body.append(element);
    return element;
  };
  const first = place(document.createElement("input"), 100, 300);
  first.value = "QM-ALPHA-7K2D";
  const second = place(document.createElement("input"), 100, 400);
  second.addEventListener("input", () => report("pasted " + second.value));
  const text = place(document.createElement("p"), 700, 300);
  text.textContent = "Сервер работает";
  const picture = place(document.createElement("img"), 700, 400);
  picture.src = "data:image/svg+xml," + encodeURIComponent(
    "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><rect width='8' height='8'/></svg>");
  const link = place(document.createElement("a"), 700, 500);
  link.href = "https://example.invalid/";
  link.textContent = "Сайт";
  document.addEventListener("contextmenu", (e) => {
    if (e.target === first) first.select();
    if (e.target === text) window.getSelection().selectAllChildren(text);
    report("target " + e.target.tagName);
  });
  report("ready");
})();
)JS";

// A point of the window, in its own pixels.
struct Point {
  int x;
  int y;
};
constexpr Point kFirstField{250, 320};
constexpr Point kSecondField{250, 420};

// The engine's names of what a text field's menu keeps.
constexpr char kEditMenu[] = "context-menu editable [cut copy paste delete no-action select-all]";

// Runs an X tool on the test's display; its standard output, empty when it fails.
std::string x_tool(std::vector<std::string> argv) {
  platform::SpawnRequest request;
  request.program = "/usr/bin/" + argv.at(0);
  request.argv = std::move(argv);
  request.env = platform::process_environment().entries();
  request.out = platform::Stdio::pipe();
  request.err = platform::Stdio::null();
  auto finished = run_to_end(request);
  return finished ? finished->out : std::string();
}

// The launcher under a real right button and keyboard (XTest), with the menus it shows found
// among the X server's windows: a GTK menu is a window of its own, typed as a popup menu.
class ContextMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    home_.configure(kTargetsScript);
    launcher_ = start_launcher(home_, {home_.config_argument()});
    ASSERT_GT(launcher_.pid, 0);
    ASSERT_TRUE(home_.wait_for("ready"));
    ASSERT_TRUE(wait_until(
        [&] {
          std::vector<std::string> normal = windows_of_type("_NET_WM_WINDOW_TYPE_NORMAL");
          if (!normal.empty()) window_ = normal.front();
          return !normal.empty();
        },
        kPatience, 50ms));
  }

  void TearDown() override {
    if (launcher_.pid > 0) launcher_.kill();
  }

  // The launcher's windows on view whose window type is `type`.
  std::vector<std::string> windows_of_type(const std::string& type) const {
    std::istringstream ids(
        x_tool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(launcher_.pid)}));
    std::vector<std::string> found;
    for (std::string id; ids >> id;) {
      std::string types = x_tool({"xprop", "-id", id, "_NET_WM_WINDOW_TYPE"});
      if (types.find(type + "\n") != std::string::npos) found.push_back(id);
    }
    return found;
  }
  std::vector<std::string> menus() const {
    return windows_of_type("_NET_WM_WINDOW_TYPE_POPUP_MENU");
  }
  bool one_menu_shown() const {
    return wait_until([&] { return !menus().empty(); }, kPatience, 50ms) && menus().size() == 1;
  }
  bool no_menu_shown() const {
    return wait_until([&] { return menus().empty(); }, kPatience, 50ms);
  }

  void right_click(Point at) const {
    x_tool({"xdotool", "mousemove", "--window", window_, std::to_string(at.x), std::to_string(at.y),
            "click", "3"});
  }
  static void keys(std::vector<std::string> names) {
    names.insert(names.begin(), {"xdotool", "key"});
    x_tool(std::move(names));
  }

  // The report's lines that begin with `prefix`.
  std::vector<std::string> lines(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& line : home_.report()) {
      if (line.starts_with(prefix)) found.push_back(line);
    }
    return found;
  }
  // The window's line for the next right click: the menu it left, or nothing within the wait.
  std::optional<std::string> next_menu() {
    std::vector<std::string> found;
    if (!wait_until([&] { return (found = lines("context-menu ")).size() > menus_seen_; },
                    kPatience, 50ms)) {
      return std::nullopt;
    }
    return found[menus_seen_++];
  }

  LauncherHome home_{"context-menu"};
  LauncherProcess launcher_;
  std::string window_;
  std::size_t menus_seen_ = 0;
};

TEST_F(ContextMenu, ARightClickOffTheTextFieldsOpensNoMenu) {
  struct Case {
    Point at;
    const char* target;
  };
  const Case cases[] = {
      {{640, 650}, "HTML"}, {{730, 310}, "P"}, {{850, 420}, "IMG"}, {{710, 520}, "A"}};
  for (const Case& c : cases) {
    right_click(c.at);
    std::optional<std::string> menu = next_menu();
    EXPECT_EQ(menus(), std::vector<std::string>{}) << "a menu is on view over " << c.target;
    ASSERT_EQ(menu, "context-menu page []") << c.target;
  }
  // Each click above was handled before this one: had any of them left a menu, it would still be
  // on view, or would have taken this click to close itself.
  right_click(kFirstField);
  EXPECT_EQ(next_menu(), kEditMenu);
  EXPECT_TRUE(one_menu_shown());
  EXPECT_EQ(lines("target "), (std::vector<std::string>{"target HTML", "target P", "target IMG",
                                                        "target A", "target INPUT"}));
}

TEST_F(ContextMenu, ATextFieldsMenuCopiesAndPastesACode) {
  right_click(kFirstField);
  ASSERT_EQ(next_menu(), kEditMenu);
  ASSERT_TRUE(one_menu_shown());
  keys({"Down", "Down", "Return"});  // the second item: copy
  ASSERT_TRUE(no_menu_shown());

  right_click(kSecondField);
  ASSERT_EQ(next_menu(), kEditMenu);
  ASSERT_TRUE(one_menu_shown());
  keys({"Down", "Return"});  // the first item that acts in an empty field: paste
  EXPECT_EQ(home_.wait_for("pasted "), "pasted QM-ALPHA-7K2D");
  EXPECT_TRUE(no_menu_shown());
}

}  // namespace
}  // namespace qm::test
