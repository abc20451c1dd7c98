/*
 * Implements the shell interfaces on GTK: GtkShell owns the single-instance guard and runs the GTK
 * main loop, while GtkHandle is the thread-safe handle the core keeps. Work from other threads
 * reaches the UI thread through post_to_main, an idle callback that runs once. run builds the
 * handle, the main window and its hooks, and wires hand-overs from later starts to the delegate.
 * It then posts opening the window and the setup hook so both run inside the loop; the exit code
 * comes from request_exit or a failed setup.
 */
#include "shell/gtk/gtk_shell.h"

#include <gtk/gtk.h>

#include <atomic>
#include <cstdio>

#include "shell/api/messages.h"
#include "shell/gtk/instance_guard.h"
#include "shell/gtk/main_window.h"
#include "shell/gtk/messages.h"
#include "shell/gtk/notifier.h"
#include "shell/gtk/owned.h"
#include "shell/gtk/tray.h"

namespace qm::shell::gtk {
namespace {

using Task = std::function<void()>;

gboolean run_task(gpointer data) {
  (*static_cast<Task*>(data))();
  return G_SOURCE_REMOVE;
}

void post_to_main(Task task) {
  // The destroy notify frees the boxed task once the idle source is removed after its single run.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_task, callback_data<Task>(std::move(task)),
                  destroy_data<Task>);
}

Result<void> launch_uri(const std::string& uri) {
  GError* raw = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw)) return {};
  OwnedError error(raw);
  return fail(error ? std::string(error->message) : std::string(messages::kCannotOpen));
}

// The application handle of the GTK shell.
class GtkHandle : public ShellHandle {
 public:
  explicit GtkHandle(const AppOptions& options) : notifier_(options.product_name) {}

  void post(std::function<void()> task) override { post_to_main(std::move(task)); }

  void emit(std::string_view event, std::string payload_json) override {
    // The event is copied into the capture because the caller's view may not outlive the posted
    // task; a payload for a closed window is dropped.
    post([this, event = std::string(event), payload = std::move(payload_json)] {
      if (window_ && window_->alive()) window_->emit(event, payload);
    });
  }

  void request_exit(int code) override {
    // exit_code_ is written on the UI thread before the loop quits, and run returns it.
    post([this, code] {
      exit_code_ = code;
      gtk_main_quit();
    });
  }

  bool has_windows() const override { return has_windows_.load(); }

  WindowController* window(std::string_view label) override {
    // Only the window labelled main exists.
    if (label != "main" || !window_ || !window_->alive()) return nullptr;
    return window_;
  }

  Result<void> build_tray(const TrayOptions& options) override {
    return tray_.start(options, {[this](std::string_view id) { delegate_->on_tray_menu(id); },
                                 [this](TrayIconEvent event) { delegate_->on_tray_icon(event); },
                                 [this](bool present) {
                                   if (!present && window_ && window_->alive())
                                     window_->on_tray_lost();
                                 }});
  }

  void notify(const Notice& notice) override { notifier_.show(notice); }

  Result<void> open_uri(const std::string& uri) override { return launch_uri(uri); }

  Result<void> open_folder(const std::string& path) override {
    // g_filename_to_uri returns null for a relative path, which then fails with kNotAPath instead
    // of launching anything.
    OwnedText uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    if (!uri) return fail(messages::kNotAPath);
    return launch_uri(uri.get());
  }

  MainWindow* window_ = nullptr;
  AppDelegate* delegate_ = nullptr;
  Tray tray_;
  Notifier notifier_;
  std::atomic<bool> has_windows_{true};
  int exit_code_ = 0;
};

class GtkShell : public Shell {
 public:
  // options_ is declared before guard_, so it is initialised first and the guard's folder can be
  // built from it.
  explicit GtkShell(GtkShellOptions options)
      : options_(std::move(options)), guard_(options_.runtime_dir + "/" + options_.app_id) {}

  InstanceRole acquire_single_instance(const HandoverMessage& message) override {
    return guard_.acquire(message);
  }

  int run(const AppOptions& options, AppDelegate& delegate) override {
    if (!gtk_init_check(nullptr, nullptr)) {
      std::fprintf(stderr, "%.*s%.*s\n", static_cast<int>(shell::messages::kRunFailed.size()),
                   shell::messages::kRunFailed.data(),
                   static_cast<int>(messages::kCannotOpenDisplay.size()),
                   messages::kCannotOpenDisplay.data());
      // 101 is also the code a failed setup hook returns.
      return 101;
    }
    g_set_prgname(options.app_id.c_str());
    g_set_application_name(options.product_name.c_str());

    // Shared: pool threads may still post to the handle while the process ends.
    auto handle = std::make_shared<GtkHandle>(options);
    handle->delegate_ = &delegate;
    MainWindow::Hooks hooks;
    hooks.on_close_requested = [&delegate] { return delegate.on_close_requested("main"); };
    hooks.on_destroyed = [handle, &delegate] {
      handle->has_windows_ = false;
      delegate.on_destroyed("main");
    };
    hooks.tray_host_present = [handle] { return handle->tray_.host_present(); };
    hooks.post = post_to_main;
    if (options.test_message) {
      hooks.on_test_message = [handle, &options](const std::string& message) {
        options.test_message(handle, message);
      };
    }
    auto window = std::make_unique<MainWindow>(options, delegate, hooks);
    handle->window_ = window.get();

    guard_.listen([&delegate, handle](HandoverMessage message) {
      // The activation token goes to the window before the delegate handles the arguments.
      if (handle->window_) handle->window_->set_startup_id(message.activation_token);
      delegate.on_second_instance(std::move(message.args), std::move(message.cwd));
    });

    // When the loop is ready: the window first, then the setup hook (tray, presence).
    post_to_main([&, handle] {
      window->open();
      Result<void> setup = delegate.setup(handle);
      // A failed setup is fatal: the error is printed and the loop quits with exit code 101.
      if (!setup) {
        std::fprintf(stderr, "%.*s%s\n", static_cast<int>(shell::messages::kSetupFailed.size()),
                     shell::messages::kSetupFailed.data(), setup.error().c_str());
        handle->exit_code_ = 101;
        gtk_main_quit();
      }
    });
    gtk_main();
    // The window and the web view stay alive: the process ends with _exit right after.
    (void)window.release();
    return handle->exit_code_;
  }

 private:
  GtkShellOptions options_;
  InstanceGuard guard_;
};

}  // namespace

// The display is first opened by gtk_init_check in run, not here.
std::unique_ptr<Shell> make_gtk_shell(GtkShellOptions options) {
  return std::make_unique<GtkShell>(std::move(options));
}

}  // namespace qm::shell::gtk
