#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace qm::shell::gtk {

// An item of the web view's context menu as the launcher sees it: the edit actions a text field
// offers, a separator, and everything else (history, reload, saving a picture, spelling, input
// methods, …) as one kind.
enum class MenuEntry { kCut, kCopy, kPaste, kDelete, kSelectAll, kSeparator, kOther };

// The positions of `entries` (the engine's items, in order) that the launcher's context menu
// keeps. In an editable field: cut, copy, paste, delete and select all, with a separator only
// between two kept groups. Anywhere else nothing: an empty answer means no menu is shown.
std::vector<std::size_t> kept_menu_entries(std::span<const MenuEntry> entries, bool editable);

}  // namespace qm::shell::gtk
