#include "shell/gtk/context_menu.h"

namespace qm::shell::gtk {

std::vector<std::size_t> kept_menu_entries(std::span<const MenuEntry> entries, bool editable) {
  std::vector<std::size_t> kept;
  if (!editable) return kept;
  // A separator waits until an edit item follows it, so none leads, trails or doubles. 0 stands
  // for none: a separator at the first position follows nothing kept.
  std::size_t separator = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    switch (entries[i]) {
      case MenuEntry::kSeparator:
        if (!kept.empty()) separator = i;
        break;
      case MenuEntry::kOther:
        break;
      default:
        if (separator != 0) kept.push_back(separator);
        separator = 0;
        kept.push_back(i);
    }
  }
  return kept;
}

}  // namespace qm::shell::gtk
