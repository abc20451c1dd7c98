#pragma once

#include <gio/gio.h>

#include <string>

#include "shell/api/shell.h"

namespace qm::shell::gtk {

// Desktop notices through org.freedesktop.Notifications. A new notice replaces the one still
// showing; each is closed after its lifetime by a main-loop timer (no thread), and a missing
// notification service drops the notice without a word. Main thread only.
class Notifier {
 public:
  explicit Notifier(std::string app_name) : app_name_(std::move(app_name)) {}
  void show(const Notice& notice);

  // Called back from D-Bus replies and the timer.
  void shown(guint32 id, guint lifetime_ms, guint generation);
  void expire(guint generation);

 private:
  std::string app_name_;
  guint32 current_id_ = 0;
  guint timer_ = 0;
  guint generation_ = 0;
};

}  // namespace qm::shell::gtk
