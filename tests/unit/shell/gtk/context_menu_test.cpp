#include "shell/gtk/context_menu.h"

#include <gtest/gtest.h>

namespace qm::shell::gtk {

void PrintTo(MenuEntry entry, std::ostream* out) {
  constexpr const char* kNames[] = {"cut",        "copy",      "paste", "delete",
                                    "select all", "separator", "other"};
  *out << kNames[static_cast<int>(entry)];
}

namespace {

using enum MenuEntry;

struct Case {
  const char* what;
  std::vector<MenuEntry> engine;  // the items the engine offers, in order
  bool editable;
  std::vector<MenuEntry> shown;  // what the menu keeps of them
};

// The menus WebKitGTK builds: a text field's (with and without spelling guesses), the page's
// history and reload, a picture's, selected text's.
const Case kCases[] = {
    {"a text field",
     {kCut, kCopy, kPaste, kDelete, kSeparator, kSelectAll, kOther, kSeparator, kOther},
     true,
     {kCut, kCopy, kPaste, kDelete, kSeparator, kSelectAll}},
    {"a misspelt word in a text field",
     {kOther, kOther, kSeparator, kOther, kOther, kSeparator, kCut, kCopy, kPaste, kSeparator,
      kSelectAll},
     true,
     {kCut, kCopy, kPaste, kSeparator, kSelectAll}},
    {"separators around dropped items collapse into one",
     {kCut, kSeparator, kOther, kSeparator, kSeparator, kPaste, kSeparator},
     true,
     {kCut, kSeparator, kPaste}},
    {"a text field with nothing to edit", {kOther, kSeparator, kOther}, true, {}},
    {"the page", {kOther, kOther, kOther, kOther}, false, {}},
    {"a picture", {kOther, kOther, kSeparator, kOther}, false, {}},
    {"selected text on the page", {kCopy, kSeparator, kSelectAll}, false, {}},
};

TEST(ContextMenu, KeepsTheEditItemsOfATextFieldAndNothingElsewhere) {
  for (const Case& c : kCases) {
    std::vector<MenuEntry> shown;
    std::size_t previous = 0;
    for (std::size_t position : kept_menu_entries(c.engine, c.editable)) {
      // Positions come in the engine's order, each once: the menu is trimmed, never reordered.
      EXPECT_TRUE(shown.empty() || position > previous) << c.what;
      ASSERT_LT(position, c.engine.size()) << c.what;
      shown.push_back(c.engine[position]);
      previous = position;
    }
    EXPECT_EQ(shown, c.shown) << c.what;
  }
}

}  // namespace
}  // namespace qm::shell::gtk
