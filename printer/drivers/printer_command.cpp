#include "printer/drivers/printer_command.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "printer/device_wait.h"

extern char** environ;

namespace tq {
namespace {

// The run a dying signal must not leave behind (one at a time).
std::atomic<pid_t> g_running{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);

// The longest wait between two looks at the run.
constexpr int kStepMs = 100;
// The first line of the run's output is kept up to this many characters.
constexpr size_t kSaidLength = 200;

int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int Clamp(int64_t ms, int cap) { return static_cast<int>(std::clamp<int64_t>(ms, 0, cap)); }

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Bytes written into the pipe that its reader has not taken yet.
int Queued(int fd) {
  int n = 0;
  return ::ioctl(fd, FIONREAD, &n) == 0 ? n : 0;
}

}  // namespace

void EndPrinterCommandNow() noexcept {
  const pid_t run = g_running.load();
  if (run > 0) {
    ::kill(-run, SIGTERM);
    ::kill(-run, SIGCONT);
  }
}

int PrinterNotReadyMs(const char* variable) {
  if (variable == nullptr || *variable == '\0') return CommandPrinter::kNotReadyMs;
  char* end = nullptr;
  const long seconds = std::strtol(variable, &end, 10);
  if (*end != '\0' || seconds < 1 || seconds > 3600) return CommandPrinter::kNotReadyMs;
  return static_cast<int>(seconds * 1000);
}

CommandPrinter::CommandPrinter(std::vector<std::string> words, DevicePrompt prompt,
                               DeviceWatcher* watcher)
    : CommandPrinter(std::move(words), PrinterNotReadyMs(std::getenv(kPrinterTimeoutVariable)),
                     std::move(prompt), watcher) {}

CommandPrinter::~CommandPrinter() {
  if (child_ <= 0) return;
  // The program is ending in the middle of a job: the run gets what is
  // held, as far as it takes it in the time it has, and its end of input;
  // nobody is asked about faults any more, and nothing is left running.
  SigpipeIgnored quiet;
  const int64_t end = NowMs() + kEndGraceMs;
  while (fd_ >= 0 && sent_ < job_.size() && !ended_) {
    const ssize_t n = ::write(fd_, job_.data() + sent_, job_.size() - sent_);
    if (n > 0) {
      sent_ += static_cast<size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd_, POLLOUT, 0};
      if (NowMs() >= end) break;
      ::poll(&p, 1, Clamp(end - NowMs(), kStepMs));
      CheckRun();
    } else if (!(n < 0 && errno == EINTR)) {
      break;
    }
  }
  CloseFd(fd_);
  if (!WaitForEnd(Clamp(end - NowMs(), 200)))
    std::fprintf(stderr, "talequarry: waiting for the printer command %s to end\n",
                 CommandText().c_str());
  if (EndRun(Clamp(end - NowMs(), kEndGraceMs)))
    std::fprintf(stderr, "talequarry: the printer command %s did not end and was stopped\n",
                 CommandText().c_str());
}

std::string CommandPrinter::CommandText() const {
  std::string text;
  for (const std::string& w : words_) text += (text.empty() ? "" : " ") + w;
  return "'" + text + "'";
}

int CommandPrinter::Start() {
  if (words_.empty()) return ENOENT;
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return errno;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    const int error = errno;
    ::close(in[0]);
    ::close(in[1]);
    return error;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU})
    sigaddset(&defaults, sig);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  // A session of its own: no controlling terminal, and a process group
  // that can be ended whole.
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);

  std::vector<char*> argv;
  for (std::string& w : words_) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (error != 0) {
    ::close(in[1]);
    ::close(out[0]);
    return error;
  }
  ::fcntl(in[1], F_SETFL, O_NONBLOCK);
  ::fcntl(out[0], F_SETFL, O_NONBLOCK);
  child_ = pid;
  g_running.store(pid);
  ended_ = false;
  stopped_ = false;
  status_ = 0;
  fd_ = in[1];
  out_fd_ = out[0];
  said_.clear();
  said_whole_ = false;
  sent_ = 0;
  progress_ms_ = NowMs();
  return 0;
}

int CommandPrinter::Started() {
  for (;;) {
    const int error = Start();
    if (error == 0) return 0;
    switch (faults_.Offer(error)) {
      case PrinterFaults::Answer::kRetry: continue;
      case PrinterFaults::Answer::kFail: no_device_ = error; return error;
    }
  }
}

void CommandPrinter::ReadOutput() {
  while (out_fd_ >= 0) {
    char buf[4096];
    const ssize_t n = ::read(out_fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {
      CloseFd(out_fd_);
      return;
    }
    for (ssize_t i = 0; i < n && !said_whole_; ++i) {
      const unsigned char c = static_cast<unsigned char>(buf[i]);
      if (c == '\n') {
        said_whole_ = !said_.empty();  // blank lines before it do not count
      } else if (c != '\r') {
        said_ += c == '\t' ? ' ' : (c < 0x20 || c >= 0x7F) ? '?' : static_cast<char>(c);
        said_whole_ = said_.size() >= kSaidLength;
      }
    }
  }
}

void CommandPrinter::CheckRun() {
  if (child_ <= 0 || ended_) return;
  int status = 0;
  const pid_t got = ::waitpid(child_, &status, WNOHANG | WUNTRACED);
  if (got != child_) return;
  if (WIFSTOPPED(status)) {
    stopped_ = true;
    return;
  }
  ended_ = true;
  status_ = status;
}

int CommandPrinter::Step(bool writing, int cap_ms) {
  pollfd fds[2] = {{writing ? fd_ : -1, POLLOUT, 0}, {out_fd_, POLLIN, 0}};
  const int64_t left = progress_ms_ + not_ready_ms_ - NowMs();
  if (WaitOnDevice(watcher_, fds, Clamp(left, cap_ms))) progress_ms_ = NowMs();
  ReadOutput();
  CheckRun();
  // A run that has ended is not waited for here; but a pipe that something
  // it left behind holds open and does not read is still not ready.
  if (stopped_ && !ended_) return kDeviceNotReady;
  return DeviceNotReady(watcher_, NowMs() - progress_ms_, not_ready_ms_) ? kDeviceNotReady : 0;
}

void CommandPrinter::Resume() {
  if (stopped_ && !ended_) {
    ::kill(-child_, SIGCONT);
    stopped_ = false;
  }
  progress_ms_ = NowMs();
  // Retry means wait on: a Ctrl-Esc that brought up the box is answered.
  if (watcher_ != nullptr) watcher_->ForgetCancel();
}

bool CommandPrinter::WaitForEnd(int ms) {
  const int64_t end = NowMs() + ms;
  for (int step = 1;; step = std::min(step * 2, kStepMs)) {
    ReadOutput();
    CheckRun();
    if (ended_ || child_ <= 0) return true;
    const int64_t left = end - NowMs();
    if (left <= 0) return false;
    pollfd fds[1] = {{out_fd_, POLLIN, 0}};
    WaitOnDevice(watcher_, fds, Clamp(left, step));
  }
}

bool CommandPrinter::EndRun(int grace_ms) {
  CloseFd(fd_);
  bool signalled = false;
  if (child_ > 0) {
    // The run and whatever it started in its process group. A group lives
    // as long as one of its members does, so its number is not reused while
    // it is asked about.
    const auto going = [&] {
      CheckRun();
      return !ended_ || ::kill(-child_, 0) == 0;
    };
    WaitForEnd(grace_ms);
    if (going()) {
      signalled = true;
      ::kill(-child_, SIGTERM);
      ::kill(-child_, SIGCONT);  // a stopped run acts on it only when going on
      const int64_t end = NowMs() + kTermGraceMs;
      for (int step = 1; going() && NowMs() < end; step = std::min(step * 2, kStepMs)) {
        pollfd fds[1] = {{out_fd_, POLLIN, 0}};
        WaitOnDevice(watcher_, fds, Clamp(end - NowMs(), step));
        ReadOutput();
      }
      if (going()) {
        ::kill(-child_, SIGKILL);
        int status = 0;
        while (!ended_ && ::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
        }
        ended_ = true;
      }
    }
  }
  ForgetRun();
  return signalled;
}

void CommandPrinter::ForgetRun() {
  CloseFd(fd_);
  ReadOutput();
  CloseFd(out_fd_);
  if (child_ > 0) g_running.store(0);
  child_ = -1;
}

PrinterFaults::Answer CommandPrinter::Ask(int error) {
  try {
    return faults_.Offer(error, said_);
  } catch (const DeviceEnd&) {
    // The program ends from the prompt: the run goes with it.
    EndRun(0);
    throw;
  }
}

int CommandPrinter::AwaitEnd() {
  progress_ms_ = NowMs();
  int queued = fd_ >= 0 ? Queued(fd_) : 0;
  for (int step = 1;; step = std::min(step * 2, kStepMs)) {
    CheckRun();
    // The end of input once the run has taken everything.
    if (fd_ >= 0 && (ended_ || queued == 0)) {
      CloseFd(fd_);
      progress_ms_ = NowMs();
    }
    if (ended_) break;
    const int error = Step(false, step);
    if (fd_ >= 0) {
      const int now_queued = Queued(fd_);
      if (now_queued < queued) progress_ms_ = NowMs();
      queued = now_queued;
    }
    if (error == 0) continue;
    switch (Ask(error)) {
      case PrinterFaults::Answer::kRetry: Resume(); continue;
      case PrinterFaults::Answer::kFail: EndRun(0); return error;
    }
  }
  // Ended by itself: what it may have left running is its own business.
  const int status = status_;
  ForgetRun();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : failed_run_;
}

int CommandPrinter::WhyInputClosed() {
  // lp refuses a job before it reads any of it (no destination, no
  // scheduler): its exit and its words say why, not the closed pipe.
  if (failed_run_ != kSpoolerRefused || !WaitForEnd(kTermGraceMs) || child_ <= 0) return EPIPE;
  ReadOutput();
  const bool succeeded = WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
  return succeeded ? EPIPE : failed_run_;
}

Outcome CommandPrinter::Claim() {
  if (child_ > 0) EndRun(kTermGraceMs);
  faults_.NewJob();
  job_.clear();
  sent_ = 0;
  no_device_ = 0;
  claimed_ = true;
  return PrinterFailure(Started());
}

Outcome CommandPrinter::Write(std::string_view bytes) {
  if (!claimed_) return PrinterFailure(EBADF);
  if (child_ <= 0) return PrinterFailure(no_device_);
  job_.append(bytes);
  return PrinterFailure(job_.size() - sent_ < kPrinterBlock ? 0 : HandOver());
}

int CommandPrinter::HandOver() {
  SigpipeIgnored quiet;
  progress_ms_ = NowMs();
  while (sent_ < job_.size()) {
    const ssize_t n = ::write(fd_, job_.data() + sent_, job_.size() - sent_);
    if (n > 0) {
      sent_ += static_cast<size_t>(n);
      progress_ms_ = NowMs();
      continue;
    }
    int error = n == 0 ? EIO : errno;
    if (error == EINTR) continue;
    if (error == EAGAIN) {
      error = Step(true, kStepMs);
      if (error == 0) continue;
    }
    if (error == EPIPE) error = WhyInputClosed();
    switch (Ask(error)) {
      case PrinterFaults::Answer::kRetry:
        if (error == kDeviceNotReady) {
          Resume();
          continue;
        }
        // The run is broken: a new one is given the whole job again.
        EndRun(kTermGraceMs);
        if (const int started = Started(); started != 0) {
          sent_ = job_.size();
          return started;
        }
        continue;
      case PrinterFaults::Answer::kFail:
        EndRun(0);
        no_device_ = error;
        sent_ = job_.size();
        return error;
    }
  }
  return 0;
}

Outcome CommandPrinter::Release() {
  if (!claimed_) return Outcome();
  claimed_ = false;
  int result = child_ > 0 ? HandOver() : no_device_;
  while (child_ > 0) {
    const int ended = AwaitEnd();
    if (ended == 0) break;
    if (ended == kDeviceNotReady) {  // offered already, and failed
      if (result == 0) result = ended;
      break;
    }
    const PrinterFaults::Answer answer = Ask(ended);
    if (answer == PrinterFaults::Answer::kFail && result == 0) result = ended;
    if (answer != PrinterFaults::Answer::kRetry) break;
    // A new run for the whole job.
    if (const int started = Started(); started != 0) {
      if (result == 0) result = started;
      break;
    }
    const int sent = HandOver();
    if (sent != 0 && result == 0) result = sent;
  }
  job_.clear();
  sent_ = 0;
  return PrinterFailure(result);
}

}  // namespace tq
