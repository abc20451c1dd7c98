#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/api/bridge_router.h"
#include "shell/api/shell.h"

namespace qm::shell::gtk {

// The window `main`: an undecorated GtkWindow holding the web view that shows the page from the
// app's own scheme. Owns the bridge's WebKit side. Main thread only.
class MainWindow : public WindowController {
 public:
  struct Hooks {
    std::function<CloseDecision()> on_close_requested;
    std::function<void()> on_destroyed;
    std::function<bool()> tray_host_present;
    // Reply envelopes must be delivered on the main thread; this posts there.
    std::function<void(std::function<void()>)> post;
    // Test launcher only: the test script's messages, and a line for each context menu the
    // view leaves ("context-menu editable [cut copy …]").
    std::function<void(const std::string&)> on_test_message;
  };

  MainWindow(const AppOptions& options, AppDelegate& delegate, Hooks hooks);
  ~MainWindow() override;

  void open();
  void emit(std::string_view event, const std::string& payload_json);
  bool alive() const { return window_ != nullptr; }
  void set_startup_id(const std::string& token) { startup_id_ = token; }
  // The tray host went away: a hidden window comes back minimised, as nothing else could show it.
  void on_tray_lost();

  Result<void> show() override;
  Result<void> hide() override;
  bool is_minimized() override;
  Result<void> unminimize() override;
  Result<void> set_focus() override;
  Result<bool> is_focused() override;
  Result<void> minimize() override;
  Result<void> toggle_maximize() override;
  bool is_maximized() override;
  Result<void> close() override;
  Result<void> start_dragging() override;

  // Signal plumbing; public for the C callbacks.
  void on_message(JSCValue* value, WebKitScriptMessageReply* reply);
  void on_test_message(JSCValue* value);
  // Leaves only the edit items in a text field's menu, and shows none anywhere else.
  gboolean on_context_menu(WebKitContextMenu* menu, WebKitHitTestResult* hit);
  gboolean on_delete();
  void on_destroy();
  void on_state(GdkEventWindowState* event);
  void on_configure(GdkEventConfigure* event);
  gboolean on_press(GdkEventButton* event);
  void on_release();
  void on_motion(GdkEventMotion* event);
  void on_load_committed();
  void notify_resized();

 private:
  // The pieces `open` puts together: the web context with the app's scheme, the bridge and
  // host script, the view with its policy, and the undecorated window.
  WebKitWebContext* make_context() const;
  WebKitUserContentManager* make_content();
  WebKitWebView* make_view();
  GtkWidget* make_window();
  std::optional<GdkWindowEdge> edge_at(double x, double y) const;

  const AppOptions& options_;
  Hooks hooks_;
  BridgeRouter router_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GdkWindowState state_ = GdkWindowState(0);
  int width_ = 0;
  int height_ = 0;
  bool resize_pending_ = false;
  std::string startup_id_;
  // The last press of a mouse button on the page, still held: a window move needs its button,
  // position and time, and the page's request to move arrives after it.
  struct Press {
    guint button;
    gint x_root;
    gint y_root;
    guint32 time;
  };
  std::optional<Press> press_;
};

}  // namespace qm::shell::gtk
