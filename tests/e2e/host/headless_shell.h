#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/api/shell.h"

namespace qm::e2e {

// The shell's UI thread without a display: tasks run one at a time, in the order posted.
class UiThread {
 public:
  UiThread();
  ~UiThread();
  void post(std::function<void()> task);
  // Runs `task` on the UI thread and waits for it.
  void run(const std::function<void()>& task);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::thread thread_;
};

// What the page and the core asked of the desktop; the tests read it from the control port.
struct DesktopRecord {
  std::vector<std::string> window_ops;
  std::vector<std::string> opened_uris;
  std::vector<std::string> opened_folders;
  std::vector<std::string> notices;
  std::optional<int> exit_code;
};

class HeadlessShell;

// The window `main`, drawn nowhere: it keeps its state and records each operation.
class HeadlessWindow final : public shell::WindowController {
 public:
  explicit HeadlessWindow(HeadlessShell& shell) : shell_(shell) {}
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

 private:
  Result<void> note(const std::string& op);
  HeadlessShell& shell_;
  bool visible_ = true;
  bool minimized_ = false;
  bool maximized_ = false;
};

// The application handle of the test host. Events go to `publish` when the page listens to them,
// as the web view delivers them only to a page that subscribed.
class HeadlessShell final : public shell::ShellHandle {
 public:
  HeadlessShell(UiThread& ui, std::function<bool(std::string_view)> has_listener,
                std::function<void(std::string_view, const std::string&)> publish);

  void set_delegate(shell::AppDelegate* delegate) { delegate_ = delegate; }

  void post(std::function<void()> task) override;
  void emit(std::string_view event, std::string payload_json) override;
  void request_exit(int code) override;
  bool has_windows() const override { return true; }
  shell::WindowController* window(std::string_view label) override;
  Result<void> build_tray(const shell::TrayOptions& options) override;
  void notify(const shell::Notice& notice) override;
  Result<void> open_uri(const std::string& uri) override;
  Result<void> open_folder(const std::string& path) override;

  DesktopRecord record() const;
  void note(const std::string& window_op);
  shell::AppDelegate* delegate() { return delegate_; }

 private:
  UiThread& ui_;
  std::function<bool(std::string_view)> has_listener_;
  std::function<void(std::string_view, const std::string&)> publish_;
  shell::AppDelegate* delegate_ = nullptr;
  HeadlessWindow window_{*this};
  mutable std::mutex mutex_;
  DesktopRecord record_;
};

}  // namespace qm::e2e
