#pragma once

#include <memory>
#include <string>

#include "shell/api/shell.h"

namespace qm::shell::gtk {

struct GtkShellOptions {
  std::string app_id;
  // Where the single-instance lock and socket live: $XDG_RUNTIME_DIR, or the data root's parent.
  std::string runtime_dir;
};

// The GTK 3 + WebKitGTK shell. Nothing touches the display before `run`.
std::unique_ptr<Shell> make_gtk_shell(GtkShellOptions options);

}  // namespace qm::shell::gtk
