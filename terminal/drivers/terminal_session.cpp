#include "terminal/drivers/terminal_session.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include "files/removed_on_signal.h"
#include "terminal/break_flag.h"

namespace tq::session {
namespace {

TerminalSession* g_session = nullptr;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_resumed = 0;
volatile sig_atomic_t g_stopping = 0;

// Every signal whose default action ends the process (SIGKILL and SIGSTOP
// aside, which cannot be caught): each gives the terminal back before it
// kills. The real-time signals are added when the handlers go in.
constexpr int kDyingSignals[] = {
    SIGTERM,   SIGHUP,  SIGQUIT, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,    SIGABRT, SIGTRAP,
    SIGSYS,    SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// The other signals the session changes: SIGXFSZ is ignored, so that a
// write beyond the file size limit fails with EFBIG and reaches the
// device-error prompt like a full disk.
constexpr int kOtherSignals[] = {SIGINT, SIGWINCH, SIGTSTP, SIGCONT, SIGXFSZ};

constexpr int kMaxSignals = 96;
int g_signals[kMaxSignals];
int g_signal_count = 0;
struct sigaction g_previous[kMaxSignals];

void ListSignals() {
  if (g_signal_count > 0) return;
  for (int sig : kDyingSignals) g_signals[g_signal_count++] = sig;
  for (int sig = SIGRTMIN; sig <= SIGRTMAX && g_signal_count < kMaxSignals; ++sig) {
    g_signals[g_signal_count++] = sig;
  }
  for (int sig : kOtherSignals) {
    if (g_signal_count < kMaxSignals) g_signals[g_signal_count++] = sig;
  }
}

bool IsDying(int sig) {
  for (int d : kDyingSignals) {
    if (d == sig) return true;
  }
  return sig >= SIGRTMIN && sig <= SIGRTMAX;
}

void Wake() {
  if (g_session == nullptr) return;
  const int saved_errno = errno;
  const char b = 1;
  [[maybe_unused]] ssize_t n = write(g_session->wake_write_fd, &b, 1);
  errno = saved_errno;
}

void SetDefault(int sig) {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

void Unblock(int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// Gives the terminal back if it is held (async-signal-safe).
void GiveBackNow() {
  TerminalSession* s = g_session;
  if (s == nullptr || !s->taken.exchange(false)) return;
  s->reading = false;
  WriteGiveBack(*s);
  tcsetattr(s->in_fd, TCSAFLUSH, &s->saved);
}

void OnDyingSignal(int sig) {
  GiveBackNow();
  // No printer process is left behind (what the program passed for it).
  if (TerminalSession* s = g_session; s != nullptr && s->on_dying_signal != nullptr) {
    s->on_dying_signal();
  }
  RemoveRegisteredFilesNow();  // nor a half-written temporary
  // Die the way the signal would have killed us without a handler.
  SetDefault(sig);
  Unblock(sig);
  raise(sig);
}

void OnInterrupt(int) {
  RaiseBreak();
  Wake();
}

void OnResize(int) {
  g_resized = 1;
  Wake();
}

void Install(int sig, void (*handler)(int));

void OnStop(int) {
  const int saved_errno = errno;
  TerminalSession* s = g_session;
  const bool held = s != nullptr && s->taken.load();
  if (held) {
    s->reading = false;  // what is typed while stopped is the shell's
    WriteGiveBack(*s);
    tcsetattr(s->in_fd, TCSADRAIN, &s->saved);
  }
  g_stopping = 1;
  SetDefault(SIGTSTP);
  Unblock(SIGTSTP);
  raise(SIGTSTP);  // stops here until SIGCONT
  g_stopping = 0;
  Install(SIGTSTP, &OnStop);
  if (held && s->taken.load()) {
    Take(*s);
    g_resumed = 1;
    Wake();
  }
  errno = saved_errno;
}

void OnContinue(int) {
  // A stop we did not see (SIGSTOP): the shell may have changed the modes.
  if (g_stopping) return;
  const int saved_errno = errno;
  TerminalSession* s = g_session;
  if (s != nullptr && s->taken.load()) {
    Take(*s);
    g_resumed = 1;
    Wake();
  }
  errno = saved_errno;
}

void Install(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // Another program left the terminal non-blocking: wait until it
        // takes bytes again, as a blocking write would, instead of losing
        // the rest of the frame (the screen would no longer match).
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, -1) < 0 && errno != EINTR) return;
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return;
        continue;
      }
      return;  // the terminal is gone; nothing more can be done
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void WriteGiveBack(const TerminalSession& s) {
  const std::string& bytes = s.bell_changed.load() ? s.give_back_bell : s.give_back;
  WriteAll(s.out_fd, bytes.data(), bytes.size());
}

void Take(TerminalSession& s) {
  tcsetattr(s.in_fd, TCSADRAIN, &s.raw);
  WriteAll(s.out_fd, s.take.data(), s.take.size());
  s.reading = true;
}

void DrainWake(const TerminalSession& s) {
  // A read takes all the pipe holds up to the buffer: one that comes back
  // short has emptied it, and a second read to be told so is spared.
  char buf[64];
  while (read(s.wake_read_fd, buf, sizeof buf) == static_cast<ssize_t>(sizeof buf)) {
  }
}

sigset_t HoldSignals() {
  ListSignals();
  sigset_t set, previous;
  sigemptyset(&set);
  for (int i = 0; i < g_signal_count; ++i) sigaddset(&set, g_signals[i]);
  sigprocmask(SIG_BLOCK, &set, &previous);
  return previous;
}

void ReleaseSignals(const sigset_t& previous) { sigprocmask(SIG_SETMASK, &previous, nullptr); }

bool TakeRepaint() {
  // Asked at every decision point: no store unless a flag is up.
  if (g_resized == 0 && g_resumed == 0) return false;
  g_resumed = 0;
  g_resized = 0;
  return true;
}

namespace {

// The handler the session puts on a signal it changes.
void (*HandlerFor(int sig))(int) {
  switch (sig) {
    case SIGINT: return &OnInterrupt;
    case SIGWINCH: return &OnResize;
    case SIGTSTP: return &OnStop;
    case SIGCONT: return &OnContinue;
    case SIGXFSZ: return SIG_IGN;
    default: return &OnDyingSignal;
  }
}

}  // namespace

void Install(TerminalSession* s) {
  // One call a signal: the handler goes in and the one before comes back
  // in the same call. The signals are held meanwhile, so none meets a
  // handler that is about to be taken back.
  const sigset_t mask = HoldSignals();
  g_session = s;
  for (int i = 0; i < g_signal_count; ++i) {
    const int sig = g_signals[i];
    struct sigaction sa {};
    sa.sa_handler = HandlerFor(sig);
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, &g_previous[i]);
    // What the parent set to be ignored stays ignored (nohup, a shell
    // running the program in the background).
    if (IsDying(sig) && g_previous[i].sa_handler == SIG_IGN)
      sigaction(sig, &g_previous[i], nullptr);
  }
  ReleaseSignals(mask);
}

void Uninstall() {
  for (int i = 0; i < g_signal_count; ++i) sigaction(g_signals[i], &g_previous[i], nullptr);
  g_session = nullptr;
}

}  // namespace tq::session
