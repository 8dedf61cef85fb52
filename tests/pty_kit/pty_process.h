// A child process on a pseudo-terminal of its own: the terminal is its
// controlling terminal and, unless told otherwise, its standard input,
// output and error. The parent holds the master side, non-blocking.
//
//   tq::pty::PtyProcess p;
//   std::string error = p.Start({.argv = {"/bin/cat"}, .env = {"TERM=xterm"}});
//   p.WriteAll("hello\n");
//   p.WaitReadable(100);
//   p.ReadAvailable([&](const char* s, size_t n) { model.Write(s, n); });
//
// The destructor kills a child that has not been reaped (SIGKILL, by its
// pid) and waits for it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tq::pty {

struct PtyLaunch {
  std::vector<std::string> argv;  // argv[0] is a path (or a name, with search_path)
  std::vector<std::string> env;   // the child's whole environment
  std::string cwd{};              // the child's working directory; empty: the parent's
  int stdin_fd = -1;              // what the child's 0, 1 and 2 are; -1: the terminal
  int stdout_fd = -1;
  int stderr_fd = -1;
  bool search_path = false;  // argv[0] looked up in the env's PATH
  bool keep_slave = false;   // the parent keeps the terminal's side open (slave())
  // Runs in the child once the terminal is set up and the directory
  // changed, just before exec: only what is safe after fork. It may end
  // the child itself and never return.
  std::function<void()> in_child{};
};

class PtyProcess {
 public:
  PtyProcess() = default;
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  // Makes the pseudo-terminal at the given size (close-on-exec at both
  // sides), so that its modes can be read before a child changes them.
  // Returns why it failed, or the empty string.
  std::string Open(int rows, int cols);
  // Starts the child on the terminal Open made. Returns why it failed, or
  // the empty string; a child that cannot exec ends with status 127, one
  // that cannot enter cwd with 126.
  std::string Spawn(const PtyLaunch& launch);
  // Open at 25 by 80, then Spawn.
  std::string Start(const PtyLaunch& launch);

  pid_t pid() const { return pid_; }
  int master() const { return master_; }
  int slave() const { return slave_; }  // -1 unless kept

  // Changes the terminal's size; the kernel sends the child SIGWINCH.
  void Resize(int rows, int cols) const;

  // Writes what the terminal takes now; returns how many bytes it took.
  size_t Write(std::string_view bytes) const;
  // Writes every byte, calling while_full each time the terminal takes no
  // more for now (to read the child's output meanwhile). False on an error.
  bool WriteAll(std::string_view bytes, const std::function<void()>& while_full = {}) const;
  // True when output is there to read within timeout_ms.
  bool WaitReadable(int timeout_ms) const;
  // Hands every byte there is to read now to sink, in chunks; returns the
  // number of bytes.
  size_t ReadAvailable(const std::function<void(const char*, size_t)>& sink) const;

  // Kills a child not reaped yet (SIGKILL, by its pid) and waits for it.
  void Kill();

  // True once the child has ended (checked without waiting); the raw
  // waitpid status is then wait_status().
  bool Reap();
  bool reaped() const { return reaped_; }
  int wait_status() const { return wait_status_; }
  // After Reap: the exit code, or 128 + the signal's number.
  int exit_code() const;

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;
  bool reaped_ = false;
  int wait_status_ = -1;
};

// Polls `done` until it holds, calling `pump` (which waits a little for
// output) between tries; false when `limit` passed first.
bool WaitUntil(std::chrono::milliseconds limit, const std::function<bool()>& done,
               const std::function<void()>& pump);

}  // namespace tq::pty
