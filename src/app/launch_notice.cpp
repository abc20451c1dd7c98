/*
 * Turns a launch job's final state into a desktop notice and shows it from the UI thread.
 * notice_for picks the body text and the severity. show_tray_notice posts a task that owns both
 * the shell pointer and the notice, so nothing of the calling thread needs to outlive the call.
 */
#include "app/launch_notice.h"

#include "app/messages.h"

namespace qm::app {

shell::Notice notice_for(const game::GameStatus& status, std::chrono::milliseconds lifetime) {
  shell::Notice notice;
  notice.title = messages::kNoticeTitle;
  notice.lifetime = lifetime;
  switch (status.state) {
    case game::GameState::kRunning:
      notice.body = messages::kNoticeRunning;
      break;
    case game::GameState::kFailed:
      notice.body = messages::kNoticeFailed;
      notice.severity = shell::NoticeSeverity::kError;
      break;
    case game::GameState::kStarting:
    case game::GameState::kStopped:
      notice.body = messages::kNoticeReady;
      break;
  }
  return notice;
}

void show_tray_notice(std::shared_ptr<shell::ShellHandle> shell, const game::GameStatus& status,
                      std::chrono::milliseconds lifetime) {
  shell::Notice notice = notice_for(status, lifetime);
  shell::ShellHandle* handle = shell.get();
  // The raw pointer is read first because the task's capture moves `shell` away.
  handle->post([shell = std::move(shell), notice = std::move(notice)] {
    shell::WindowController* window = shell->window("main");
    if (window) {
      Result<bool> focused = window->is_focused();
      if (focused && *focused) return;
    }
    shell->notify(notice);
  });
}

}  // namespace qm::app
