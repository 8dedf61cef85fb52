/*
 * Starts a program on a pseudo-terminal and carries bytes between it and the parent. Open makes
 * the terminal pair, then Spawn forks the child onto the slave side and turns the master
 * non-blocking; until then reads and writes on the master can block. Kill and Reap share reaped_,
 * so a pid already collected is not waited for or signalled again.
 */
#include "tests/pty_kit/pty_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tq::pty {

PtyProcess::~PtyProcess() {
  Kill();
  for (int fd : {master_, slave_})
    if (fd >= 0) close(fd);
}

std::string PtyProcess::Open(int rows, int cols) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0)
    return std::string("openpty: ") + std::strerror(errno);
  // No other child the parent starts (a helper tool, a second program)
  // inherits either side.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  return "";
}

std::string PtyProcess::Spawn(const PtyLaunch& launch) {
  if (master_ < 0 || slave_ < 0) return "no terminal open";
  if (launch.argv.empty()) return "nothing to run";
  // Everything the child needs is built before the fork.
  std::vector<char*> args, envp;
  // The pointers borrow launch's strings; exec needs the null that ends each array.
  for (const std::string& a : launch.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : launch.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) return std::string("fork: ") + std::strerror(errno);
  if (pid_ == 0) {
    // Only a session leader without a controlling terminal can take one, so setsid comes before
    // TIOCSCTTY.
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(launch.stdin_fd >= 0 ? launch.stdin_fd : slave_, 0);
    dup2(launch.stdout_fd >= 0 ? launch.stdout_fd : slave_, 1);
    dup2(launch.stderr_fd >= 0 ? launch.stderr_fd : slave_, 2);
    close(master_);
    if (slave_ > 2) close(slave_);
    if (!launch.cwd.empty() && chdir(launch.cwd.c_str()) != 0) _exit(126);
    if (launch.in_child) launch.in_child();
    if (launch.search_path) {
      execvpe(args[0], args.data(), envp.data());
    } else {
      execve(args[0], args.data(), envp.data());
    }
    // Reached only when exec failed; _exit skips the exit handlers and stdio buffers inherited
    // from the parent.
    _exit(127);
  }
  // With the parent's copy closed, reads on the master fail once the child's side is closed for
  // good, instead of reporting nothing yet.
  if (!launch.keep_slave) {
    close(slave_);
    slave_ = -1;
  }
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  return "";
}

std::string PtyProcess::Start(const PtyLaunch& launch) {
  std::string error = Open(25, 80);
  return error.empty() ? Spawn(launch) : error;
}

void PtyProcess::Resize(int rows, int cols) const {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  if (master_ >= 0) ioctl(master_, TIOCSWINSZ, &ws);
}

size_t PtyProcess::Write(std::string_view bytes) const {
  size_t done = 0;
  while (done < bytes.size() && master_ >= 0) {
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // full for now, or an error
    }
  }
  return done;
}

// EINTR and a full terminal are retried. A child blocked on its own output may stop reading, so
// while_full should drain it; without a callback the loop spins until there is room.
bool PtyProcess::WriteAll(std::string_view bytes, const std::function<void()>& while_full) const {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      return false;
    } else if (while_full) {
      while_full();
    }
  }
  return true;
}

bool PtyProcess::WaitReadable(int timeout_ms) const {
  pollfd p{master_, POLLIN, 0};
  return master_ >= 0 && poll(&p, 1, timeout_ms) > 0;
}

size_t PtyProcess::ReadAvailable(const std::function<void(const char*, size_t)>& sink) const {
  size_t got = 0;
  char buf[16384];
  for (;;) {
    const ssize_t n = read(master_, buf, sizeof buf);
    // Nothing left, hangup and error all finish here alike; Reap tells whether the child has
    // ended.
    if (n <= 0) return got;
    got += static_cast<size_t>(n);
    sink(buf, static_cast<size_t>(n));
  }
}

void PtyProcess::Kill() {
  // pid_ is -1 without a child, and kill on -1 would signal every process it may.
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    reaped_ = true;
  }
}

bool PtyProcess::Reap() {
  if (reaped_) return true;
  if (pid_ <= 0) return false;
  int st = 0;
  if (waitpid(pid_, &st, WNOHANG) != pid_) return false;
  reaped_ = true;
  wait_status_ = st;
  return true;
}

int PtyProcess::exit_code() const {
  if (!reaped_) return -1;
  // Exit status 3 gives 3; death by SIGTERM, 15, gives 143.
  return WIFEXITED(wait_status_) ? WEXITSTATUS(wait_status_) : 128 + WTERMSIG(wait_status_);
}

bool WaitUntil(std::chrono::milliseconds limit, const std::function<bool()>& done,
               const std::function<void()>& pump) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // done is tried before the clock, so it runs at least once even with a zero limit, and again
  // after a pump that overran it.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    pump();
  }
  return true;
}

}  // namespace tq::pty
