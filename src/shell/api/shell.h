#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "shell/api/responder.h"

// The narrow boundary between the portable core and a concrete shell (GTK + WebKitGTK today).
// The core sees only these interfaces; every GTK, WebKit or D-Bus call stays behind them.
namespace qm::shell {

class AssetServer;

// A window of the shell. UI thread only.
class WindowController {
 public:
  virtual ~WindowController() = default;
  virtual Result<void> show() = 0;
  // Hides the window; with no tray host on the session bus it minimises instead, so the window
  // can always come back.
  virtual Result<void> hide() = 0;
  virtual bool is_minimized() = 0;
  virtual Result<void> unminimize() = 0;
  virtual Result<void> set_focus() = 0;
  virtual Result<bool> is_focused() = 0;
  virtual Result<void> minimize() = 0;
  virtual Result<void> toggle_maximize() = 0;
  virtual bool is_maximized() = 0;
  // Asks to close, as the window's own close button would: the close rule may cancel it.
  virtual Result<void> close() = 0;
  virtual Result<void> start_dragging() = 0;
};

enum class NoticeSeverity { kInfo, kError };

struct Notice {
  std::string title;
  std::string body;
  NoticeSeverity severity = NoticeSeverity::kInfo;
  std::chrono::milliseconds lifetime{12000};
};

struct TrayMenuItem {
  std::string id;
  std::string text;
};

struct TrayOptions {
  std::string id;
  std::string tooltip;
  std::vector<TrayMenuItem> items;
  std::vector<std::uint8_t> icon_png;
};

// The application handle. Thread-safe unless marked UI; shared into jobs and threads.
class ShellHandle {
 public:
  virtual ~ShellHandle() = default;
  // Runs `task` on the UI thread, later; never waits.
  virtual void post(std::function<void()> task) = 0;
  // Delivers an event to the page; `payload_json` is the payload as JSON text.
  virtual void emit(std::string_view event, std::string payload_json) = 0;
  virtual void request_exit(int code) = 0;
  // False once the window `main` is destroyed.
  virtual bool has_windows() const = 0;
  // UI thread only; nullptr when there is no such window.
  virtual WindowController* window(std::string_view label) = 0;
  // UI thread only. Builds and registers the tray icon, kept for the process's life.
  virtual Result<void> build_tray(const TrayOptions& options) = 0;
  // UI thread only. Shows a desktop notice, replacing the one still showing.
  virtual void notify(const Notice& notice) = 0;
  // Opens an https link with the desktop's default handler.
  virtual Result<void> open_uri(const std::string& uri) = 0;
  // Opens a folder in the desktop's file manager.
  virtual Result<void> open_folder(const std::string& path) = 0;
};

// One command call, as the bridge hands it to the core.
struct Call {
  std::string name;
  std::string args_json;  // the page's argument object as JSON text
  Responder responder;
};

enum class CloseDecision { kAllow, kCancelAndHide };
enum class TrayIconEvent { kLeftUp, kRightClick, kDoubleClick, kEnter, kMove, kLeave };

// What a shell needs from the core. Every method is called on the UI thread.
class AppDelegate {
 public:
  virtual ~AppDelegate() = default;
  // True when the name is a command; only then is the call's responder taken and answered.
  virtual bool dispatch(Call& call) = 0;
  virtual CloseDecision on_close_requested(std::string_view label) = 0;
  virtual void on_destroyed(std::string_view label) = 0;
  virtual void on_tray_menu(std::string_view item_id) = 0;
  virtual void on_tray_icon(TrayIconEvent event) = 0;
  virtual void on_second_instance(std::vector<std::string> args, std::string cwd) = 0;
  // The setup hook, run once the window `main` exists.
  virtual Result<void> setup(std::shared_ptr<ShellHandle> handle) = 0;
};

struct WindowOptions {
  std::string label = "main";
  std::string title;
  int width = 1280;
  int height = 800;
  int min_width = 980;
  int min_height = 700;
};

// The portable form of the application context.
struct AppOptions {
  std::string product_name;
  std::string version;
  std::string app_id;
  WindowOptions window;
  std::vector<std::uint8_t> icon_png;  // the default window icon; empty when none could be had
  const AssetServer* assets = nullptr;
  std::vector<std::string> core_events;  // the events the core emits; the page may listen to them
  std::string website_data_dir;          // the page's persistent profile (local storage)
  std::string website_cache_dir;
  // Test launcher only: a user script run at document end, and where its messages go.
  std::string test_user_script;
  std::function<void(std::shared_ptr<ShellHandle>, const std::string&)> test_message;
};

// What a second start hands to the running launcher.
struct HandoverMessage {
  std::vector<std::string> args;
  std::string cwd;
  std::string activation_token;
};

enum class InstanceRole { kPrimary, kHandedOver };

// One per process, made only in launcher mode.
class Shell {
 public:
  virtual ~Shell() = default;
  // Takes the single-instance guard, or hands `message` to the running launcher.
  virtual InstanceRole acquire_single_instance(const HandoverMessage& message) = 0;
  // Runs the event loop; returns the exit code.
  virtual int run(const AppOptions& options, AppDelegate& delegate) = 0;
};

}  // namespace qm::shell
