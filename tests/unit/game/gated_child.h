#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qm::game {

// A child process standing in for a running game: it lives until `release` is called.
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

  pid_t pid() const { return pid_; }
  // Lets the child end and reaps it.
  void release() {
    if (gate_ < 0) return;
    ::close(gate_);
    gate_ = -1;
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
  int gate_ = -1;
};

}  // namespace qm::game
