/*
 * Records the shell and window operations that code under test makes, instead of touching a real
 * desktop, and lets a test script failures. FakeShell owns one FakeWindow, reachable under the
 * label "main". Posted tasks wait until the test calls run_posted, so the test decides when
 * deferred work runs. Its public fields are both inputs (failing, open_fails, tray_error,
 * has_main) and recordings.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/api/shell.h"

namespace qm::test {

// A window that records its operations and can fail one on demand.
class FakeWindow : public shell::WindowController {
 public:
  std::vector<std::string> calls;
  bool minimized = false;
  bool focused = false;
  std::string failing;  // the operation that fails

  Result<void> show() override { return record("show"); }
  Result<void> hide() override { return record("hide"); }
  bool is_minimized() override { return minimized; }
  Result<void> unminimize() override { return record("unminimize"); }
  Result<void> set_focus() override { return record("set_focus"); }
  Result<bool> is_focused() override {
    // Fails without entering calls, unlike the operations that go through record.
    if (failing == "is_focused") return fail("no focus query");
    return focused;
  }
  Result<void> minimize() override { return record("minimize"); }
  Result<void> toggle_maximize() override { return record("toggle_maximize"); }
  bool is_maximized() override { return false; }
  Result<void> close() override { return record("close"); }
  Result<void> start_dragging() override { return record("start_dragging"); }

 private:
  Result<void> record(std::string name) {
    // Recording comes first, so a failed operation still shows up in calls.
    calls.push_back(name);
    if (name == failing) return fail(name + " failed");
    return {};
  }
};

class FakeShell : public shell::ShellHandle {
 public:
  FakeWindow main;
  bool has_main = true;
  std::vector<int> exits;
  std::vector<std::string> opened;
  std::vector<shell::Notice> notices;
  std::vector<shell::TrayOptions> trays;
  std::vector<std::function<void()>> posted;
  bool open_fails = false;
  std::string tray_error;

  void post(std::function<void()> task) override { posted.push_back(std::move(task)); }
  void run_posted() {
    // Moving the queue out first means tasks posted by a running task wait for the next call
    // instead of growing this loop; clear makes the moved-from vector empty.
    auto tasks = std::move(posted);
    posted.clear();
    for (auto& task : tasks) task();
  }
  std::vector<std::pair<std::string, std::string>> events;
  void emit(std::string_view event, std::string payload) override {
    events.emplace_back(event, std::move(payload));
  }
  void request_exit(int code) override { exits.push_back(code); }
  bool has_windows() const override { return has_main; }
  shell::WindowController* window(std::string_view label) override {
    // Only "main" resolves, and only while has_main is set; any other label yields nullptr.
    return has_main && label == "main" ? &main : nullptr;
  }
  Result<void> build_tray(const shell::TrayOptions& options) override {
    // A set tray_error fails the build without recording the options.
    if (!tray_error.empty()) return fail(tray_error);
    trays.push_back(options);
    return {};
  }
  void notify(const shell::Notice& notice) override { notices.push_back(notice); }
  Result<void> open_uri(const std::string& uri) override {
    opened.push_back(uri);
    if (open_fails) return fail("no browser");
    return {};
  }
  // Goes through open_uri, so folders land in opened with a "file:" prefix and also fail under
  // open_fails.
  Result<void> open_folder(const std::string& path) override { return open_uri("file:" + path); }
};

}  // namespace qm::test
