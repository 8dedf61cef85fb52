// The real terminal console in a child process on a pseudo-terminal (the
// small console_probe program), read back through libvterm: refusing a
// non-terminal, keys and the break key, the size notice, and giving the
// terminal back on a normal end and on fatal signals.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/inherited_signals.h"
#include "tests/pty_kit/faketime.h"
#include "tests/pty_kit/pty_process.h"
#include "tests/pty_kit/vterm_model.h"

namespace {

constexpr const char* kProbe = TQ_CONSOLE_PROBE;
constexpr auto kDeadline = std::chrono::seconds(5);

// The last bytes of every way out: modes back, cursor shown, autowrap on,
// the screen erased with the cursor on row 1 (for a terminal without an
// alternate screen), the normal screen again.
constexpr std::string_view kLeaving = "\x1b[?25h\x1b[?7h\x1b[H\x1b[2J\x1b[?1049l";

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VINTR] == b.c_cc[VINTR];
}

// The probe's environment: the extra settings come first, so that they
// win over the defaults.
std::vector<std::string> ProbeEnv(const std::vector<std::string>& extra_env = {}) {
  std::vector<std::string> env = extra_env;
  env.push_back("TERM=xterm-256color");
  env.push_back("LANG=C.UTF-8");
  return env;
}

// In the child, just before the probe is run.
void PrepareProbe() {
  rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  tq::testing::ResetIgnoredAtStart();
}

[[noreturn]] void ExecProbe() {
  PrepareProbe();
  char* argv[] = {const_cast<char*>(kProbe), nullptr};
  char* envp[] = {const_cast<char*>("TERM=xterm-256color"), const_cast<char*>("LANG=C.UTF-8"),
                  nullptr};
  execve(kProbe, argv, envp);
  _exit(127);
}

class Probe {
 public:
  // With job_control the child is a tiny shell that runs the probe as a
  // job in the foreground, reports each stop ('S') and continues it when
  // told to (Continue()), as a shell's fg does.
  explicit Probe(int rows = 25, int cols = 80, bool job_control = false,
                 const std::vector<std::string>& extra_env = {})
      : vt_(rows, cols, [this](const char* s, size_t len) {
          answered_.append(s, len);
          child_.Write(std::string_view(s, len));
        }) {
    EXPECT_EQ(pipe(report_), 0);
    EXPECT_EQ(pipe(command_), 0);
    EXPECT_EQ(child_.Open(rows, cols), "");
    tcgetattr(child_.slave(), &modes_before_);
    const std::string error = child_.Spawn({
        .argv = {kProbe},
        .env = ProbeEnv(extra_env),
        .keep_slave = true,
        .in_child =
            [this, job_control] {
              if (job_control) RunJob();
              PrepareProbe();
            },
    });
    EXPECT_EQ(error, "");
    close(report_[1]);
    close(command_[0]);
    fcntl(report_[0], F_SETFL, O_NONBLOCK);
  }

  ~Probe() {
    child_.Kill();
    for (int fd : {report_[0], command_[1]}) close(fd);
  }

  // Waits until the job is reported stopped.
  bool WaitStopped() {
    return WaitFor([&] {
      char c;
      return read(report_[0], &c, 1) == 1 && c == 'S';
    });
  }
  void Continue() { [[maybe_unused]] ssize_t n = write(command_[1], "c", 1); }

  void Pump(int timeout_ms) {
    if (!child_.WaitReadable(timeout_ms)) return;
    child_.ReadAvailable([&](const char* buf, size_t n) {
      output_.append(buf, n);
      vt_.Write(buf, n);
    });
  }

  bool WaitFor(const std::function<bool()>& done) {
    return tq::pty::WaitUntil(kDeadline, done, [&] { Pump(20); });
  }

  std::string Row(int row, int first = 1, int last = 80) {
    std::string text = vt_.Text(row, first, last);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

  // Waits until row `row` starts with `text`; on failure the row as it is.
  ::testing::AssertionResult ShowsRow(int row, const std::string& text) {
    if (WaitFor([&] { return Row(row).rfind(text, 0) == 0; })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "row " << row << " is \"" << Row(row) << "\"";
  }

  void Type(std::string_view bytes) { child_.Write(bytes); }

  // The bytes typed so far have been read by the child (none wait in the
  // terminal).
  bool WaitInputRead() {
    return WaitFor([&] {
      int pending = 0;
      return ioctl(child_.slave(), FIONREAD, &pending) == 0 && pending == 0;
    });
  }

  // Holds the child still (SIGSTOP, which it cannot catch) until Thaw, as a
  // busy machine may: what happens meanwhile is all there when it goes on.
  bool Freeze() {
    int status = 0;
    return kill(pid(), SIGSTOP) == 0 && waitpid(pid(), &status, WUNTRACED) == pid() &&
           WIFSTOPPED(status);
  }
  void Thaw() { kill(pid(), SIGCONT); }

  void Resize(int rows, int cols) {
    vt_.Resize(rows, cols);
    child_.Resize(rows, cols);
  }

  // Waits for the child to end and reads what it wrote last; the raw
  // waitpid status, or -1 when it did not end in time.
  int WaitExit() {
    WaitFor([&] { return child_.Reap(); });
    const int status = child_.reaped() ? child_.wait_status() : -1;
    // The last bytes the child wrote can reach the master side a moment
    // after it has gone (the kernel hands them over in its own time): read
    // until nothing more comes.
    for (size_t had = std::string::npos; had != output_.size();) {
      had = output_.size();
      Pump(50);
    }
    return status;
  }

  pid_t pid() const { return child_.pid(); }
  // Whether the output ends with tail, but for the terminal's echo of the
  // emulator's own answers after it: an answer to a question the child
  // asked just before it was killed can reach the line discipline only
  // after the child has given the terminal its modes back (the kernel
  // hands input over in its own time), and is then echoed (ESC as ^[).
  bool EndsWithBeforeEcho(std::string_view tail) const {
    const size_t at = output_.rfind(tail);
    if (at == std::string::npos) return false;
    const std::string_view rest = std::string_view(output_).substr(at + tail.size());
    std::string echoed;
    for (size_t i = 0; i < rest.size(); ++i) {
      const bool caret = rest.substr(i, 2) == "^[";
      echoed += caret ? '\x1b' : rest[i];
      if (caret) ++i;
    }
    return answered_.find(echoed) != std::string::npos;
  }
  const std::string& output() const { return output_; }
  bool alt_screen() const { return vt_.alt_screen(); }
  bool ModesRestored() const {
    termios now{};
    tcgetattr(child_.slave(), &now);
    return SameModes(now, modes_before_);
  }
  bool InRawMode() const {
    termios now{};
    tcgetattr(child_.slave(), &now);
    return (now.c_lflag & (ICANON | ECHO | ISIG)) == 0;
  }

 private:
  [[noreturn]] void RunJob() {
    signal(SIGTTOU, SIG_IGN);
    const pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      tcsetpgrp(0, getpid());
      signal(SIGTTOU, SIG_DFL);
      ExecProbe();
    }
    setpgid(job, job);
    tcsetpgrp(0, job);
    for (;;) {
      int st = 0;
      if (waitpid(job, &st, WUNTRACED) != job) _exit(126);
      if (!WIFSTOPPED(st)) _exit(WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st));
      tcsetpgrp(0, getpgrp());
      [[maybe_unused]] ssize_t n = write(report_[1], "S", 1);
      char c;
      if (read(command_[0], &c, 1) != 1) _exit(125);
      tcsetpgrp(0, job);
      kill(-job, SIGCONT);
    }
  }

  int report_[2] = {-1, -1}, command_[2] = {-1, -1};
  termios modes_before_{};
  std::string answered_;  // what the emulator answered
  std::string output_;
  tq::pty::PtyProcess child_;
  tq::pty::VtermModel vt_;  // its answers (the cursor report at exit) go back to the child
};

bool EndsWith(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string ReadAll(int fd) {
  std::string s;
  char buf[512];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) s.append(buf, static_cast<size_t>(n));
  return s;
}

TEST(TerminalConsole, RefusesStandardInputOrOutputThatIsNotATerminal) {
  struct Case {
    bool stdin_is_tty;
    const char* message;
  } cases[] = {
      {false, "talequarry: standard input is not a terminal"},
      {true, "talequarry: standard output is not a terminal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    tq::pty::PtyProcess terminal;  // a terminal only: the probe is started by hand
    ASSERT_EQ(terminal.Open(25, 80), "");
    const int master = terminal.master(), slave = terminal.slave();
    termios before{};
    tcgetattr(slave, &before);
    int out[2], err[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      const int in = c.stdin_is_tty ? slave : open("/dev/null", O_RDONLY);
      dup2(in, 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      ExecProbe();
    }
    close(out[1]);
    close(err[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(ReadAll(err[0]).rfind(c.message, 0), 0u);
    EXPECT_EQ(ReadAll(out[0]), "");
    // Nothing reached the terminal and its modes are as they were.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    EXPECT_EQ(ReadAll(master), "");
    termios after{};
    tcgetattr(slave, &after);
    EXPECT_TRUE(SameModes(before, after));
    for (int fd : {out[0], err[0]}) close(fd);
  }
}

TEST(TerminalConsole, KeysBreakBeepAndANormalEnd) {
  Probe p;
  ASSERT_TRUE(p.ShowsRow(1, "READY"));
  EXPECT_TRUE(p.alt_screen());
  EXPECT_TRUE(p.InRawMode());
  std::string border;
  for (int i = 0; i < 80; ++i) border += "\u2550";
  EXPECT_EQ(p.Row(25), border);
  p.Type("x");
  EXPECT_TRUE(p.ShowsRow(1, "KEY 078"));
  p.Type("\x03");  // Ctrl-C is the break key, not a signal
  EXPECT_TRUE(p.ShowsRow(1, "BREAK"));
  p.Type("\x1b");  // a lone Esc, decided by its timeout
  EXPECT_TRUE(p.ShowsRow(1, "KEY 100"));
  kill(p.pid(), SIGINT);  // an interrupt from outside is the break key too
  EXPECT_TRUE(p.ShowsRow(1, "BREAK"));
  p.Type("w");  // the key-waiting test neither waits nor takes the key
  EXPECT_TRUE(p.ShowsRow(1, "NONE"));
  p.Type("z");
  EXPECT_TRUE(p.ShowsRow(1, "WAITING KEY 07A"));
  p.Type("b");
  EXPECT_TRUE(p.ShowsRow(1, "BEEPED"));
  EXPECT_NE(p.output().find('\a'), std::string::npos);
  p.Type("q");
  const int status = p.WaitExit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(p.alt_screen());
  EXPECT_NE(p.output().find(kLeaving), std::string::npos);
  EXPECT_TRUE(p.ModesRestored());
}

// A key's bytes that came while the program was busy (a beep holds the
// keyboard) came in time, however late they are read: ESC at the end of
// one write and the rest of Up 20 ms later is Up, not Esc and "[A".
TEST(TerminalConsole, SequenceSplitAcrossABeepIsOneKey) {
  Probe p;
  ASSERT_TRUE(p.ShowsRow(1, "READY"));
  p.Type("b\x1b");
  usleep(20000);
  p.Type("[A");
  EXPECT_TRUE(p.ShowsRow(1, "KEY 106 #1"));
  p.Type("\x1b");  // a lone Esc is still Esc once its time has passed
  EXPECT_TRUE(p.ShowsRow(1, "KEY 100 #2"));
  p.Type("q");
  EXPECT_TRUE(WIFEXITED(p.WaitExit()));
}

// Keys typed just before Ctrl-C (read with it, after a beep held the
// keyboard) go with the break instead of answering the stop box; the keys
// after it stay. A click made before it goes with them.
TEST(TerminalConsole, KeysTypedBeforeTheBreakGoWithIt) {
  for (const char* before : {"xy", "\x1b[<0;41;16M\x1b[<0;41;16m"}) {
    SCOPED_TRACE(before);
    Probe p(25, 80, false, {"TQ_PROBE_MOUSE=1"});
    ASSERT_TRUE(p.ShowsRow(1, "READY"));
    p.Type("b");
    usleep(20000);
    p.Type(std::string(before) + "\x03z");
    EXPECT_TRUE(p.ShowsRow(1, "KEY 07A #1"));
    p.Type("q");
    EXPECT_TRUE(WIFEXITED(p.WaitExit()));
  }
}

// The beep holds the program for its time (a second here: 18 ticks), and
// the keys typed while it sounds wait until it ends, then are the keys
// typed: Esc and, 70 ms later, x are Esc and x (keys #1 and #2), not Alt-X.
// So whether the program draws after the beep ('B': nothing it draws shows
// before the end) or draws nothing and waits for its next key ('H': the
// key is acted on only after the end).
TEST(TerminalConsole, BeepHoldsTheProgramAndKeysTypedMeanwhileKeepTheirPace) {
  for (const char* beep : {"B", "H"}) {
    SCOPED_TRACE(beep);
    Probe p;
    ASSERT_TRUE(p.ShowsRow(1, "READY"));
    p.Type(beep);
    ASSERT_TRUE(p.WaitFor([&] { return p.output().find('\a') != std::string::npos; }));
    p.Type("\x1b");
    usleep(70000);
    p.Type("x");
    ASSERT_TRUE(p.ShowsRow(1, "KEY 078 #2"));
    const std::string held = *beep == 'B' ? "BEEPED " : "ACTED ";
    ASSERT_TRUE(p.ShowsRow(2, held));
    const int held_ms = std::atoi(p.Row(2).c_str() + held.size());
    EXPECT_GE(held_ms, 17 * 10000 / 182) << "at least 17 whole ticks";
    p.Type("q");
    EXPECT_TRUE(WIFEXITED(p.WaitExit()));
  }
}

TEST(TerminalConsole, FatalSignalsGiveTheTerminalBackThenKill) {
  // Every signal whose default action ends the process, a real-time one too.
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE,
                  SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS, SIGTRAP, SIGIO, SIGRTMIN + 3}) {
    SCOPED_TRACE(strsignal(sig));
    // Not ignored when the probe starts (a shell's background job would
    // ignore SIGQUIT, and the program keeps what it finds ignored).
    struct sigaction fallback {
    }, saved{};
    fallback.sa_handler = SIG_DFL;
    sigaction(sig, &fallback, &saved);
    Probe p;
    sigaction(sig, &saved, nullptr);
    ASSERT_TRUE(p.ShowsRow(1, "READY"));
    kill(p.pid(), sig);
    const int status = p.WaitExit();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), sig);
    // Nothing after the leaving bytes but the terminal's echo of its own
    // late answers to the start-up queries, when the signal came that early.
    EXPECT_TRUE(p.EndsWithBeforeEcho(kLeaving));
    EXPECT_FALSE(p.alt_screen());
    EXPECT_TRUE(p.ModesRestored());
  }
}

TEST(TerminalConsole, IgnoredSignalsStayIgnoredAndFileSizeLimitDoesNotKill) {
  // Ignored when the program starts (as nohup leaves SIGHUP): still ignored.
  signal(SIGUSR1, SIG_IGN);
  Probe p;
  signal(SIGUSR1, SIG_DFL);
  ASSERT_TRUE(p.ShowsRow(1, "READY"));
  kill(p.pid(), SIGUSR1);
  kill(p.pid(), SIGXFSZ);  // ignored, so that a write fails with EFBIG instead
  p.Type("x");
  EXPECT_TRUE(p.ShowsRow(1, "KEY 078 #1"));
  p.Type("q");
  const int status = p.WaitExit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(TerminalConsole, ExitAndUncaughtExceptionGiveTheTerminalBack) {
  struct Case {
    const char* key;
    bool signalled;
    int code;  // exit status or signal
  } cases[] = {{"e", false, 255}, {"t", true, SIGABRT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Probe p;
    ASSERT_TRUE(p.ShowsRow(1, "READY"));
    p.Type(c.key);
    const int status = p.WaitExit();
    ASSERT_EQ(WIFSIGNALED(status), c.signalled);
    EXPECT_EQ(c.signalled ? WTERMSIG(status) : WEXITSTATUS(status), c.code);
    EXPECT_NE(p.output().find(kLeaving), std::string::npos);
    EXPECT_FALSE(p.alt_screen());
    EXPECT_TRUE(p.ModesRestored());
  }
}

TEST(TerminalConsole, SmallTerminalShowsANoticeAndKeepsTheKeys) {
  Probe p(20, 60);
  ASSERT_TRUE(p.ShowsRow(1, "Terminal too small: 60 columns by 20 rows. This program"));
  EXPECT_TRUE(p.ShowsRow(2, "needs 80 columns by 25 rows."));
  p.Type("x");
  p.Resize(30, 100);
  // Repainted in full at the top left, then the key typed meanwhile.
  EXPECT_TRUE(p.ShowsRow(1, "KEY 078 #1"));
  EXPECT_TRUE(p.ShowsRow(25, "\u2550\u2550\u2550"));
  EXPECT_EQ(p.Row(25, 81, 100), "");
  EXPECT_EQ(p.Row(26), "");
  EXPECT_EQ(p.Row(2), "");
}

// Clicks and wheel notches on the size notice are dropped (they point at a
// screen the user did not see: a click there chose Quit on the menu once it
// was back); the keys typed meanwhile are kept. So however late the program
// gets to their bytes: read before the resize, or found together with it by
// a program held up meanwhile.
TEST(TerminalConsole, MouseWhileTooSmallIsDropped) {
  for (const bool held_up : {false, true}) {
    SCOPED_TRACE(held_up ? "found with the resize" : "read before the resize");
    Probe p(20, 60, false, {"TQ_PROBE_MOUSE=1"});
    ASSERT_TRUE(p.ShowsRow(1, "Terminal too small: 60 columns by 20 rows. This program"));
    ASSERT_TRUE(!held_up || p.Freeze());
    p.Type("\x1b[<0;41;16M\x1b[<0;41;16mx\x1b[<65;10;12M");
    ASSERT_TRUE(held_up || p.WaitInputRead());
    p.Resize(30, 100);
    if (held_up) p.Thaw();
    EXPECT_TRUE(p.ShowsRow(1, "KEY 078 #1"));
    // Full size again: clicks are keys.
    p.Type("\x1b[<0;41;16M");
    EXPECT_TRUE(p.ShowsRow(1, "KEY 1"));
    EXPECT_NE(p.Row(1).find("#2"), std::string::npos) << p.Row(1);
  }
}

TEST(TerminalConsole, TypeAheadWhileTooSmallIsBoundedAndTheRestBeeps) {
  Probe p(20, 60);
  ASSERT_TRUE(p.ShowsRow(1, "Terminal too small: 60 columns by 20 rows. This program"));
  // 1024 keys are kept; the rest of a long paste is dropped with a beep.
  for (int i = 0; i < 3; ++i) {
    p.Type(std::string(1000, 'x'));
    p.Pump(50);
  }
  ASSERT_TRUE(p.WaitFor([&] { return p.output().find('\a') != std::string::npos; }));
  p.Resize(30, 100);
  EXPECT_TRUE(p.ShowsRow(1, "KEY 078 #1024"));
  p.Type("z");
  EXPECT_TRUE(p.ShowsRow(1, "KEY 07A #1025"));
}

// What TERM and COLORTERM choose: the change from the first screen's grey
// on black to row 1's white on blue, the beep, and what is put back at the
// end (libvterm answers the cursor style question: its blinking block, 1,
// comes back instead of the default style).
TEST(TerminalConsole, TerminalKindChoosesColoursBeepAndCursorBytes) {
  struct Case {
    std::vector<std::string> env;
    std::vector<std::string_view> sent;
    std::vector<std::string_view> not_sent;
  } cases[] = {
      {{}, {"\x1b[97;44m", "\x1b[1 q"}, {"\x1b[10;", "\x1b[?0c", "38;2", "\x1b[0 q"}},
      {{"COLORTERM=truecolor"}, {"\x1b[38;2;255;255;255;48;2;0;0;170m"}, {"\x1b[97"}},
      {{"TERM=linux", "COLORTERM=truecolor"},
       {"\x1b[1;44m", "\x1b[10;150]\x1b[11;160]\a", "\x1b[?0c",
        "\x1b[10]\x1b[11]\x1b[H\x1b[2J\x1b[?1049l"},
       {" q", "38;2", "\x1b[97"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env.empty() ? "TERM=xterm-256color" : c.env[0]);
    Probe p(25, 80, false, c.env);
    ASSERT_TRUE(p.ShowsRow(1, "READY"));
    p.Type("b");
    ASSERT_TRUE(p.ShowsRow(1, "BEEPED"));
    p.Type("q");
    p.WaitExit();
    for (std::string_view bytes : c.sent) {
      EXPECT_NE(p.output().find(bytes), std::string::npos)
          << ::testing::PrintToString(std::string(bytes));
    }
    for (std::string_view bytes : c.not_sent) {
      EXPECT_EQ(p.output().find(bytes), std::string::npos)
          << ::testing::PrintToString(std::string(bytes));
    }
  }
}

// Ten idle minutes pass in a fraction of a second with the clock sped up.
TEST(TerminalConsole, IdleDisplayGoesDarkAndTheWakingKeyIsDropped) {
  const std::string faketime = tq::pty::FaketimeLibrary();
  if (access(faketime.c_str(), R_OK) != 0) GTEST_SKIP() << "libfaketime not installed";
  Probe p(25, 80, false,
          {"LD_PRELOAD=" + faketime, "FAKETIME=+0 x4000", "FAKETIME_DONT_RESET=1",
           std::string(tq::pty::kRealFileTimes) + "=1",
           std::string("ASAN_OPTIONS=") + tq::pty::kAsanAfterPreload});
  ASSERT_TRUE(p.ShowsRow(1, "READY"));
  ASSERT_TRUE(p.WaitFor([&] { return p.Row(1).empty() && p.Row(25).empty(); }));
  p.Type("x");
  EXPECT_TRUE(p.ShowsRow(1, "READY"));
  p.Type("y");
  EXPECT_TRUE(p.ShowsRow(1, "KEY 079 #1"));
}

TEST(TerminalConsole, CtrlZStopsWithTheTerminalGivenBackAndResumeRepaints) {
  Probe p(25, 80, /*job_control=*/true);
  ASSERT_TRUE(p.ShowsRow(1, "READY"));
  p.Type("x");
  ASSERT_TRUE(p.ShowsRow(1, "KEY 078"));
  p.Type("\x1a");
  ASSERT_TRUE(p.WaitStopped());
  p.Pump(0);
  EXPECT_TRUE(EndsWith(p.output(), kLeaving));
  EXPECT_FALSE(p.alt_screen());
  EXPECT_TRUE(p.ModesRestored());
  p.Continue();
  // The alternate screen comes back cleared, so this is a full repaint.
  EXPECT_TRUE(p.ShowsRow(1, "KEY 078 #1"));
  EXPECT_TRUE(p.alt_screen());
  EXPECT_TRUE(p.InRawMode());
  p.Type("y");  // Ctrl-Z itself was no key
  EXPECT_TRUE(p.ShowsRow(1, "KEY 079 #2"));
  p.Type("q");
  const int status = p.WaitExit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(p.ModesRestored());
}

}  // namespace
