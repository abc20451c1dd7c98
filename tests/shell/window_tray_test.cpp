#include <gtest/gtest.h>

#include "tests/support/fake_desktop.h"
#include "tests/support/launcher_process.h"

namespace qm::test {
namespace {

// The page reports every visibility change; "state X" messages set the stored game state, and
// the page closes the window whenever it becomes visible, while the state is STARTING. The launcher
// handles the page's messages one after the other, so "stopped" is reported only once the state
// STOPPED is set.
constexpr char kTrayScript[] = R"JS((function () {
  const test = (m) => window.webkit.messageHandlers.qmtest.postMessage(String(m));
  let shown = 0, hidden = 0;
  test("state STARTING");
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden") {
      test("hidden " + (++hidden));
      return;
    }
    test("visible " + (++shown));
    if (shown < 3) window.__QM_HOST__.window.close();
    else {
      test("state STOPPED");
      test("stopped");
    }
  });
  test("ready");
  setTimeout(() => window.__QM_HOST__.window.close(), 300);
})();
)JS";

constexpr char kItemPath[] = "/StatusNotifierItem";
constexpr char kMenuPath[] = "/MenuBar";

TEST(WindowAndTray, CloseRuleTrayAndSecondStartWorkTogether) {
  FakeDesktop desktop(/*with_watcher=*/true, /*with_notifications=*/false);
  LauncherHome home("tray");
  home.configure(kTrayScript);
  LauncherProcess first = start_launcher(home, {home.config_argument()});
  ASSERT_TRUE(home.wait_for("ready"));
  ASSERT_TRUE(desktop.wait_until([&] { return !desktop.registered_items_locked().empty(); }));
  const std::vector<std::string> items = desktop.registered_items();
  ASSERT_EQ(items.size(), 1u);
  const std::string item = items[0];

  // The item and its menu, as a tray host reads them.
  GVariant* id = desktop.get_property(item, kItemPath, "org.kde.StatusNotifierItem", "Id");
  ASSERT_NE(id, nullptr);
  EXPECT_STREQ(g_variant_get_string(id, nullptr), "launcher-tray");
  g_variant_unref(id);
  GVariant* tooltip =
      desktop.get_property(item, kItemPath, "org.kde.StatusNotifierItem", "ToolTip");
  ASSERT_NE(tooltip, nullptr);
  const gchar* tooltip_title = nullptr;
  g_variant_get(tooltip, "(&s@a(iiay)&s&s)", nullptr, nullptr, &tooltip_title, nullptr);
  EXPECT_STREQ(tooltip_title, "QUELMARIN Launcher");
  g_variant_unref(tooltip);
  GVariant* menu_flag =
      desktop.get_property(item, kItemPath, "org.kde.StatusNotifierItem", "ItemIsMenu");
  ASSERT_NE(menu_flag, nullptr);
  EXPECT_FALSE(g_variant_get_boolean(menu_flag));
  g_variant_unref(menu_flag);
  GVariant* layout = desktop.call(item, kMenuPath, "com.canonical.dbusmenu", "GetLayout",
                                  g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  ASSERT_NE(layout, nullptr);
  gchar* printed = g_variant_print(layout, FALSE);
  std::string text = printed;
  g_free(printed);
  g_variant_unref(layout);
  EXPECT_LT(text.find("'Открыть Launcher'"), text.find("'Выход'")) << text;

  // The menu's other methods, as hosts call them; a null answer is a D-Bus error. A hover
  // changes nothing.
  const gint32 group[] = {2, 9};
  struct MenuCall {
    const char* method;
    GVariant* parameters;
    const char* answer;
  };
  const MenuCall menu_calls[] = {
      {"GetGroupProperties",
       g_variant_new("(@ai@as)",
                     g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, group, 2, sizeof(gint32)),
                     g_variant_new_strv(nullptr, 0)),
       "([(2, {'label': <'Выход'>, 'enabled': <true>, 'visible': <true>}), "
       "(9, {'children-display': <'submenu'>})],)"},
      {"GetProperty", g_variant_new("(is)", 1, "label"), "(<'Открыть Launcher'>,)"},
      {"GetProperty", g_variant_new("(is)", 1, "icon-name"), nullptr},
      {"GetProperty", g_variant_new("(is)", 3, "label"), nullptr},
      {"AboutToShow", g_variant_new("(i)", 1), "(false,)"},
      {"AboutToShowGroup",
       g_variant_new("(@ai)",
                     g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, group, 1, sizeof(gint32))),
       "([], [])"},
      {"EventGroup", g_variant_new_parsed("([(1, 'hovered', <0>, uint32 0)],)"), "([],)"},
  };
  for (const MenuCall& c : menu_calls) {
    GVariant* answer =
        desktop.call(item, kMenuPath, "com.canonical.dbusmenu", c.method, c.parameters);
    if (!c.answer) {
      EXPECT_EQ(answer, nullptr) << c.method;
      if (answer) g_variant_unref(answer);
      continue;
    }
    ASSERT_NE(answer, nullptr) << c.method;
    gchar* answer_text = g_variant_print(answer, FALSE);
    EXPECT_STREQ(answer_text, c.answer) << c.method;
    g_free(answer_text);
    g_variant_unref(answer);
  }

  // STARTING: closing hides the window.
  ASSERT_TRUE(home.wait_for("hidden 1"));
  // A second start hands over, ends with 0 and the first launcher shows its window.
  LauncherProcess second = start_launcher(home, {home.config_argument(), "--some-argument"});
  std::optional<platform::ExitStatus> second_status = second.wait();
  ASSERT_TRUE(second_status);
  EXPECT_EQ(second_status->code, 0);
  EXPECT_EQ(second.stdout_text(), "");
  ASSERT_TRUE(home.wait_for("visible 1"));
  ASSERT_TRUE(home.wait_for("hidden 2"));

  // The tray's exit item while STARTING shows the window instead of quitting.
  GVariant* event = desktop.call(item, kMenuPath, "com.canonical.dbusmenu", "Event",
                                 g_variant_new("(isvu)", 2, "clicked", g_variant_new_int32(0), 0u));
  ASSERT_NE(event, nullptr);
  g_variant_unref(event);
  ASSERT_TRUE(home.wait_for("visible 2"));
  ASSERT_TRUE(home.wait_for("hidden 3"));
  EXPECT_FALSE(first.wait(10ms));

  // A left click (Activate) shows it too; the page then leaves STARTING.
  GVariant* activate = desktop.call(item, kItemPath, "org.kde.StatusNotifierItem", "Activate",
                                    g_variant_new("(ii)", 0, 0));
  ASSERT_NE(activate, nullptr);
  g_variant_unref(activate);
  ASSERT_TRUE(home.wait_for("visible 3"));
  ASSERT_TRUE(home.wait_for("stopped"));

  // Any other state: the exit item ends the launcher with code 0.
  event = desktop.call(item, kMenuPath, "com.canonical.dbusmenu", "Event",
                       g_variant_new("(isvu)", 2, "clicked", g_variant_new_int32(0), 0u));
  if (event) g_variant_unref(event);
  std::optional<platform::ExitStatus> status = first.wait();
  if (!status) first.kill();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->kind, platform::ExitStatus::Kind::kExited);
  EXPECT_EQ(status->code, 0) << first.stderr_text();
}

}  // namespace
}  // namespace qm::test
