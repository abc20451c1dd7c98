#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qm::test {

// A child process standing in for a running game: it lives until its gate opens.
class GatedChild {
 public:
  GatedChild() {
    int gate[2];
    if (::pipe2(gate, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      char byte;
      ::close(gate[1]);
      while (::read(gate[0], &byte, 1) < 0) {
      }
      ::_exit(0);
    }
    ::close(gate[0]);
    gate_ = gate[1];
  }
  ~GatedChild() { release(); }
  GatedChild(const GatedChild&) = delete;
  GatedChild& operator=(const GatedChild&) = delete;

  pid_t pid() const { return pid_; }
  // Lets the child end, leaving it unreaped.
  void open_gate() {
    if (gate_ < 0) return;
    ::close(gate_);
    gate_ = -1;
  }
  // Lets the child end and reaps it; false when this call did not reap it (someone else did, or
  // an earlier call).
  bool release() {
    open_gate();
    if (pid_ <= 0 || reaped_) return false;
    reaped_ = true;
    return ::waitpid(pid_, nullptr, 0) == pid_;
  }

 private:
  pid_t pid_ = -1;
  int gate_ = -1;
  bool reaped_ = false;
};

}  // namespace qm::test
