/*
 * UiThread runs posted tasks one at a time on a single worker thread, in the order posted.
 * HeadlessWindow keeps its visible, minimized and maximized flags and reports each operation to
 * the shell's record. HeadlessShell hands emitted events through the UI thread to `publish`, and
 * only for events the page listens to. Notices, opened URIs and folders, window operations and the
 * exit code go into one DesktopRecord under the shell's mutex, and record() copies it out.
 */
#include "tests/e2e/host/headless_shell.h"

#include <future>

namespace qm::e2e {

UiThread::UiThread() {
  thread_ = std::thread([this] {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        // Stopping with tasks still queued keeps draining them, so every task posted before
        // destruction still runs.
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      // Runs outside the lock, so a task may post further tasks without deadlocking.
      task();
    }
  });
}

UiThread::~UiThread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void UiThread::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  cv_.notify_all();
}

void UiThread::run(const std::function<void()>& task) {
  std::promise<void> done;
  // Capturing `task` and `done` by reference holds because the wait below keeps both alive until
  // set_value. Called from the UI thread itself, it would wait on a task queued behind the current
  // one.
  post([&] {
    task();
    done.set_value();
  });
  done.get_future().wait();
}

Result<void> HeadlessWindow::note(const std::string& op) {
  shell_.note(op);
  return {};
}

Result<void> HeadlessWindow::show() {
  visible_ = true;
  return note("show");
}

Result<void> HeadlessWindow::hide() {
  visible_ = false;
  return note("hide");
}

bool HeadlessWindow::is_minimized() { return minimized_; }

Result<void> HeadlessWindow::unminimize() {
  minimized_ = false;
  return note("unminimize");
}

Result<void> HeadlessWindow::set_focus() { return note("focus"); }

// set_focus changes no state, so "focused" means only visible and not minimized.
Result<bool> HeadlessWindow::is_focused() { return visible_ && !minimized_; }

Result<void> HeadlessWindow::minimize() {
  minimized_ = true;
  return note("minimize");
}

Result<void> HeadlessWindow::toggle_maximize() {
  maximized_ = !maximized_;
  // Starting unmaximized, the first call records "maximize" and the second records "unmaximize".
  return note(maximized_ ? "maximize" : "unmaximize");
}

bool HeadlessWindow::is_maximized() { return maximized_; }

// As the window's own close button: the close rule decides between closing and hiding.
Result<void> HeadlessWindow::close() {
  shell::AppDelegate* delegate = shell_.delegate();
  // On kCancelAndHide the record gains "hide" rather than "close", and on_destroyed is not called;
  // without a delegate the window always closes.
  if (delegate && delegate->on_close_requested("main") == shell::CloseDecision::kCancelAndHide) {
    return hide();
  }
  QM_TRY(note("close"));
  if (delegate) delegate->on_destroyed("main");
  return {};
}

Result<void> HeadlessWindow::start_dragging() { return note("drag"); }

HeadlessShell::HeadlessShell(UiThread& ui, std::function<bool(std::string_view)> has_listener,
                             std::function<void(std::string_view, const std::string&)> publish)
    : ui_(ui), has_listener_(std::move(has_listener)), publish_(std::move(publish)) {}

void HeadlessShell::post(std::function<void()> task) { ui_.post(std::move(task)); }

void HeadlessShell::emit(std::string_view event, std::string payload_json) {
  // The event is copied into a std::string because the view may not outlive this call. The
  // listener check runs on the UI thread when the task runs, not when emit is called.
  post([this, event = std::string(event), payload = std::move(payload_json)] {
    if (has_listener_(event)) publish_(event, payload);
  });
}

void HeadlessShell::request_exit(int code) {
  std::lock_guard lock(mutex_);
  record_.exit_code = code;
}

shell::WindowController* HeadlessShell::window(std::string_view label) {
  return label == "main" ? &window_ : nullptr;
}

Result<void> HeadlessShell::build_tray(const shell::TrayOptions&) { return {}; }

void HeadlessShell::notify(const shell::Notice& notice) {
  std::lock_guard lock(mutex_);
  record_.notices.push_back(notice.title + "\n" + notice.body);
}

Result<void> HeadlessShell::open_uri(const std::string& uri) {
  std::lock_guard lock(mutex_);
  record_.opened_uris.push_back(uri);
  return {};
}

Result<void> HeadlessShell::open_folder(const std::string& path) {
  std::lock_guard lock(mutex_);
  record_.opened_folders.push_back(path);
  return {};
}

void HeadlessShell::note(const std::string& window_op) {
  std::lock_guard lock(mutex_);
  record_.window_ops.push_back(window_op);
}

DesktopRecord HeadlessShell::record() const {
  std::lock_guard lock(mutex_);
  // Returned by copy, so callers read it without holding the lock while other threads keep
  // recording.
  return record_;
}

}  // namespace qm::e2e
