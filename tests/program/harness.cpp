// The screen-test harness: a child on a pseudo-terminal, its output fed
// into libvterm, cells read back as code page 437 and PC attributes. The
// parts it is built from are in cp437_text, cell_attributes, screen_picture,
// emulator, child_process and data_sets.
#include "tests/program/harness.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/inherited_signals.h"
#include "tests/program/cell_attributes.h"
#include "tests/program/child_process.h"
#include "tests/program/cp437_text.h"
#include "tests/program/data_sets.h"
#include "tests/program/emulator.h"
#include "tests/program/screen_picture.h"
#include "tests/pty_kit/faketime.h"
#include "tests/pty_kit/pty_process.h"
#include "tests/pty_kit/vterm_model.h"

namespace tq::e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Longer than the program's 50 ms lone-Esc timeout, so that Settle never
// returns while an Esc is still waiting to be told from a sequence.
constexpr milliseconds kCalmWindow{80};
// Upper bound on one poll in Pump. It stays well below kCalmWindow because Settle measures calm in
// rounds of this length: with 20 ms rounds, the 80 ms window takes about four quiet rounds after
// the first.
constexpr int kPumpSliceMs = 20;
constexpr uid_t kOtherUid = 65534;  // "nobody"

// A duration, not a point in time: the waiting methods add it to the clock as they begin, so one
// slow wait does not eat into the next. strtol gives 0 for text that is not a number, so such a
// value falls back to 5000 ms just as zero or a negative one does.
milliseconds Deadline() {
  if (const char* env = std::getenv("TQ_E2E_TIMEOUT_MS")) {
    const long ms = std::strtol(env, nullptr, 10);
    if (ms > 0) return milliseconds(ms);
  }
  return milliseconds(5000);
}

}  // namespace

using namespace harness;  // the harness's own parts, named in its own files

struct Session::Impl {
  fs::path dir;
  // The child's HOME and XDG folders, apart from dir(): made at the first
  // start, removed with the session.
  fs::path home;
  // Declared before term on purpose: the terminal appends its replies here, so the string must be
  // built earlier and destroyed later than the terminal. Keys, raw bytes and answers share this
  // one queue, which keeps them in order.
  std::string to_child;  // bytes for the child not yet written
  std::unique_ptr<Terminal> term = MakeTerminal(25, 80, &to_child);
  // The parent keeps the terminal's side open so that FIONREAD can tell
  // how much typed input the child has not read; the master then never
  // reports the child's end, which waitpid tells instead.
  tq::pty::PtyProcess pty;
  // -1 stands both for a pipe that was not asked for and for one the child has closed; DrainInto
  // sets it in the second case.
  int out_pipe = -1;
  int err_pipe = -1;
  pid_t pid = -1;
  bool exited = false;
  int exit_status = -1;
  bool signalled = false;
  // The raw bytes as the program wrote them, stored before QuestionFilter removes anything.
  // ExpectShownInOrder replays them.
  std::string output;
  std::string captured_out;
  std::string captured_err;
  uid_t run_uid = 0;
  bool run_as_other = false;
  fs::path other_bin_dir;     // a folder every user can read, holding
  // Stays empty until the whole copy has succeeded; Start then falls back to the program in the
  // build folder.
  std::string other_program;  // the copy of the program the other user runs
  int start_rows = 25;
  int start_cols = 80;
  bool bold_is_bright = false;
  QuestionFilter questions;
  std::string held_answers;  // Answers::kKittyLate
  Answers answers = Answers::kEmulator;

  // The working directory and what is in it belong to the other user, and
  // so does the scratch home.
  void HandDirToOther() const {
    chown(dir.c_str(), run_uid, run_uid);
    for (const auto& entry : fs::directory_iterator(dir))
      lchown(entry.path().c_str(), run_uid, run_uid);
    if (home.empty()) return;
    chown(home.c_str(), run_uid, run_uid);
    for (const auto& entry : fs::recursive_directory_iterator(home))
      lchown(entry.path().c_str(), run_uid, run_uid);
  }

  // The scratch home: the XDG folders (the runtime folder private, as the
  // XDG base directory rules ask) and bin/lp, a spooler that takes no job.
  void MakeHome() {
    home = MakeTempDir("tq-e2e-home");
    chmod(home.c_str(), 0700);
    std::error_code ec;
    for (const char* sub : {".cache", ".config", ".local/share", ".local/state", "run", "bin"})
      fs::create_directories(home / sub, ec);
    chmod((home / "run").c_str(), 0700);
    const fs::path lp = home / "bin" / "lp";
    std::ofstream(lp)
        << "#!/bin/sh\n"
           "echo \"lp: the test named no printer and put no lp of its own on PATH\" >&2\n"
           "exit 1\n";
    chmod(lp.c_str(), 0755);
  }

  // The other user may be unable to reach the build folder (a checkout in
  // root's home, mode 0700), so it runs a copy of the program kept in a
  // temporary folder that every user can read.
  void CopyProgramForOther() {
    const std::string program = Session::ProgramPath();
    if (!other_program.empty() || program.empty() || !fs::exists(program)) return;
    other_bin_dir = MakeTempDir("tq-e2e-bin");
    // mkdtemp made the folder for its owner alone, so without this the other user could not reach
    // the copy inside.
    chmod(other_bin_dir.c_str(), 0755);
    const fs::path copy = other_bin_dir / fs::path(program).filename();
    std::error_code ec;
    fs::copy_file(program, copy, ec);
    if (ec || chmod(copy.c_str(), 0755) != 0) return;
    // With the PDF drawing module it loads from beside itself.
    const fs::path module = fs::path(program).parent_path() / "talequarry-pdf.so";
    if (fs::exists(module)) {
      fs::copy_file(module, other_bin_dir / module.filename(), ec);
      if (ec || chmod((other_bin_dir / module.filename()).c_str(), 0755) != 0) return;
    }
    other_program = copy.string();
  }

  ~Impl() {
    // The child is stopped before the pipes close, so it does not run on against a closed reader.
    pty.Kill();
    for (int fd : {out_pipe, err_pipe})
      if (fd >= 0) close(fd);
  }

  // What the terminal does not take now goes after the next read.
  void FlushToChild() { to_child.erase(0, pty.Write(to_child)); }

  // Needs a non-blocking descriptor, which Start arranges: it reads until nothing is left, and a
  // blocking one would hang here. fd is a reference so that end of file can set it to -1, after
  // which Pump no longer polls it.
  static void DrainInto(int& fd, std::string& into, size_t* got) {
    char buf[4096];
    for (;;) {
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n > 0) {
        into.append(buf, static_cast<size_t>(n));
        *got += static_cast<size_t>(n);
        continue;
      }
      if (n == 0) {  // the child closed its end
        close(fd);
        fd = -1;
      }
      return;
    }
  }

  // Reads what the child wrote within timeout_ms; returns the bytes read.
  size_t Pump(int timeout_ms) {
    size_t got = 0;
    FlushToChild();
    const int master = pty.master();
    pollfd p[3];
    int n = 0;
    // Room for writing is asked for only while input is queued. A terminal is nearly always
    // writable, so asking every time would make poll return at once and turn the waiting loops
    // into busy ones.
    p[n++] = {master, static_cast<short>(POLLIN | (to_child.empty() ? 0 : POLLOUT)), 0};
    if (out_pipe >= 0) p[n++] = {out_pipe, POLLIN, 0};
    if (err_pipe >= 0) p[n++] = {err_pipe, POLLIN, 0};
    if (master >= 0 && poll(p, static_cast<nfds_t>(n), timeout_ms) > 0) {
      got += pty.ReadAvailable([&](const char* buf, size_t r) {
        output.append(buf, r);
        if (questions.active()) {
          std::string pass;
          // Late answers gather apart from to_child until SendHeldAnswers. What the emulator
          // itself answers to the remaining bytes still goes straight to to_child.
          questions.Feed(std::string_view(buf, r), pass,
                         answers == Answers::kKittyLate ? held_answers : to_child);
          term->Write(pass.data(), pass.size());
        } else {
          term->Write(buf, r);
        }
      });
      if (out_pipe >= 0) DrainInto(out_pipe, captured_out, &got);
      if (err_pipe >= 0) DrainInto(err_pipe, captured_err, &got);
      // Sends the answers that the output just read has called forth, without waiting for the next
      // round.
      FlushToChild();
    }
    // Runs after a timeout too, since the master does not report the child's end and this is where
    // exited gets set. Because the reading came first, output may still be waiting when exited
    // turns true.
    Reap();
    return got;
  }

  void Reap() {
    // A status can be collected once, so after the first success the stored fields are final and
    // later calls do nothing.
    if (exited || pid <= 0 || !pty.Reap()) return;
    exited = true;
    signalled = WIFSIGNALED(pty.wait_status());
    exit_status = pty.exit_code();
  }

  // True when the child has read every typed byte and sits in a call that
  // waits for input (x86-64: read 0, poll 7, select 23, epoll_wait 232,
  // pselect6 270, ppoll 271, epoll_pwait 281).
  bool ChildWaiting() {
    if (exited) return true;
    // Input still queued on this side means the child has more to react to, so it cannot be at
    // rest yet.
    if (!to_child.empty()) return false;
    int pending = 0;
    if (ioctl(pty.slave(), FIONREAD, &pending) == 0 && pending > 0) return false;
    std::ifstream f("/proc/" + std::to_string(pid) + "/syscall");
    std::string first;
    // The first word is the call's number, or "running" while the child is on a processor. If the
    // file cannot be read, the coarser test by process state takes over.
    if (!(f >> first)) return SleepingByStat();
    if (first == "running") return false;
    const long nr = std::strtol(first.c_str(), nullptr, 10);
    const bool waiting =
        nr == 0 || nr == 7 || nr == 23 || nr == 232 || nr == 270 || nr == 271 || nr == 281;
    return waiting && !HasChildren();
  }

  // A program that waits on a command of its own (a printer command) is
  // still at work, even while it also watches the terminal.
  bool HasChildren() const {
    // Lists the children started by the main thread. An empty or unreadable file makes the
    // extraction fail and counts as no children.
    std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::string child;
    return static_cast<bool>(f >> child);
  }

  // Where the system call cannot be read (no right to trace the child):
  // the child sleeps interruptibly, which a short sleep would pass as well.
  bool SleepingByStat() const {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(f, line);
    // The command name stands in parentheses and may itself hold blanks or ')', so the last ')' is
    // the one to look for. In "123 (a b) S 1" the state letter lies two places after it.
    const size_t paren = line.rfind(')');
    return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'S';
  }
};

Session::Session() : impl_(std::make_unique<Impl>()) { impl_->dir = MakeTempDir("tq-e2e"); }

Session::~Session() {
  const fs::path dir = impl_->dir;
  const fs::path home = impl_->home;
  const fs::path other_bin_dir = impl_->other_bin_dir;
  impl_.reset();
  std::error_code ec;
  if (!other_bin_dir.empty()) fs::remove_all(other_bin_dir, ec);
  if (!home.empty()) fs::remove_all(home, ec);
  if (std::getenv("TQ_E2E_KEEP")) {
    std::fprintf(stderr, "e2e: kept %s\n", dir.c_str());
    return;
  }
  fs::remove_all(dir, ec);
}

std::string Session::ProgramPath() { return TQ_E2E_PROGRAM; }
std::string Session::DataToolPath() { return TQ_E2E_DATA_TOOL; }

const fs::path& Session::dir() const { return impl_->dir; }

::testing::AssertionResult Session::LoadData(std::string_view source) {
  fs::path from;
  const std::string error = DataSetFor(source, &from);
  if (!error.empty()) return ::testing::AssertionFailure() << error;
  for (const auto& entry : fs::directory_iterator(from)) {
    if (!entry.is_regular_file()) continue;
    std::error_code ec;
    fs::copy_file(entry.path(), dir() / entry.path().filename(),
                  fs::copy_options::overwrite_existing, ec);
    if (ec)
      return ::testing::AssertionFailure() << "copying " << entry.path() << ": " << ec.message();
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult Session::CheckData() const {
  const std::string tool = DataToolPath();
  if (tool.empty() || !fs::exists(tool))
    return ::testing::AssertionFailure() << "the data tool is not built";
  // The child's exit status decides; its captured output is passed on only to explain a failure.
  const ChildResult r = RunTool({tool, "check", dir().string()});
  if (r.status == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "talequarry-data check: status " << r.status << "\n"
                                       << r.output;
}

std::string Session::DumpData() const {
  const std::string tool = DataToolPath();
  if (tool.empty() || !fs::exists(tool)) return "(the data tool is not built)";
  return RunTool({tool, "dump", dir().string()}).output;
}

bool Session::Exists(std::string_view name) const { return fs::exists(Path(name)); }

std::vector<std::string> Session::Files() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir())) names.push_back(entry.path().filename());
  // A directory is listed in no particular order, so the names are sorted to let tests compare the
  // list as a whole.
  std::sort(names.begin(), names.end());
  return names;
}

std::string Session::ReadFile(std::string_view name) const {
  // A missing file reads as an empty string, just like an empty one; Exists tells them apart.
  std::ifstream f(Path(name), std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void Session::WriteFile(std::string_view name, std::string_view bytes) const {
  std::ofstream(Path(name), std::ios::binary | std::ios::trunc) << bytes;
}

void Session::Remove(std::string_view name) const {
  std::error_code ec;
  fs::remove(Path(name), ec);
}

// Has to be called before Start, which picks the user to run as. Under an ordinary user the mode
// alone is enough. As root, only the switch of user is noted here and the program copied; the
// folder changes hands later.
void Session::MakeReadOnly(std::string_view name) {
  chmod(Path(name).c_str(), 0444);
  // Root may write to any file whatever its mode: hand the directory to
  // another user and run the program as that user.
  if (geteuid() == 0) {
    impl_->run_as_other = true;
    impl_->run_uid = kOtherUid;
    impl_->CopyProgramForOther();
  }
}

// Tries out in a throwaway child what Start will need, so a test can learn that this machine does
// not allow it. An empty result means that the switch works or is not needed.
std::string Session::CannotRunAsOther() {
  Impl& m = *impl_;
  if (!m.run_as_other) return "";
  m.HandDirToOther();
  // A child with the other user's ids tries what the program will need.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::string("pipe: ") + std::strerror(errno);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const auto fail = [&](const char* what, const char* path) {
      // The reason travels through the pipe as text, since the child shares no memory with the
      // parent. A clean pass writes nothing and exits with 0.
      dprintf(fds[1], "user %u cannot %s %s: %s", static_cast<unsigned>(m.run_uid), what, path,
              std::strerror(errno));
      _exit(1);
    };
    // Groups go first and the user id last: once setuid has given up root, the process may no
    // longer change its groups. As root, setuid changes the real id as well, and that is the one
    // access tests by.
    if (setgroups(0, nullptr) != 0 || setgid(m.run_uid) != 0 || setuid(m.run_uid) != 0)
      fail("be taken on by", "this process");
    if (access(m.dir.c_str(), R_OK | W_OK | X_OK) != 0) fail("write in", m.dir.c_str());
    if (!m.other_program.empty() && access(m.other_program.c_str(), X_OK) != 0)
      fail("run", m.other_program.c_str());
    _exit(0);
  }
  // Without closing this copy, the loop below would wait for ever for the end of the pipe.
  close(fds[1]);
  std::string why;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) why.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int st = 0;
  if (pid < 0) return std::string("fork: ") + std::strerror(errno);
  // Covers a child that ended without giving its reason, by a signal for instance, so an empty
  // result cannot hide a failed check.
  if (waitpid(pid, &st, 0) != pid || !WIFEXITED(st) || (WEXITSTATUS(st) != 0 && why.empty()))
    why = "the check as user " + std::to_string(m.run_uid) + " did not finish";
  return why;
}

::testing::AssertionResult Session::Start(const StartOptions& options) {
  Impl& m = *impl_;
  if (m.pid > 0) return ::testing::AssertionFailure() << "already started";
  const std::string built = m.other_program.empty() ? ProgramPath() : m.other_program;
  const std::string program = options.command.empty() ? built : options.command[0];
  if (options.command.empty() && (program.empty() || !fs::exists(program)))
    return ::testing::AssertionFailure() << "the program is not built (" << program << ")";
  if (options.rows != m.term->rows() || options.cols != m.term->cols())
    m.term = MakeTerminal(options.rows, options.cols, &m.to_child);
  m.start_rows = options.rows;
  m.start_cols = options.cols;
  m.bold_is_bright = options.term.starts_with("linux");
  m.questions.set_answers(options.answers);
  m.answers = options.answers;
  m.held_answers.clear();
  m.term->set_bold_is_bright(m.bold_is_bright);

  // Everything the child needs is built before the fork.
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), options.args.begin(), options.args.end());
  if (!options.command.empty()) argv.assign(options.command.begin(), options.command.end());
  if (m.home.empty()) m.MakeHome();
  const std::string home = m.home.string();
  // The child's environment, built here only: the harness's defaults, then
  // the test's own variables, each replacing a default of the same name.
  // HOME and the XDG folders lead to the scratch folder, never into dir(),
  // so that what a library keeps there (fontconfig's cache, through cairo)
  // is not counted among the test's files. PATH starts with the scratch
  // folder's bin, whose lp refuses every job: a test that prints names its
  // destination or puts its own lp first on PATH, and no result depends on
  // the machine's spooler.
  ChildEnvironment env;
  env.Set("PATH", home + "/bin:/usr/local/bin:/usr/bin:/bin");
  env.Set("HOME", home);
  env.Set("XDG_CACHE_HOME", home + "/.cache");
  env.Set("XDG_CONFIG_HOME", home + "/.config");
  env.Set("XDG_DATA_HOME", home + "/.local/share");
  env.Set("XDG_STATE_HOME", home + "/.local/state");
  env.Set("XDG_RUNTIME_DIR", home + "/run");
  env.Set("TERM", options.term);
  env.Set("LANG", "C.UTF-8");
  env.Set("TZ", "UTC");
  if (!options.colorterm.empty()) env.Set("COLORTERM", options.colorterm);
  // The sanitizers' settings of the test run reach the program too.
  std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
  for (const char* pass : {"UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
    if (const char* v = std::getenv(pass)) env.Set(pass, v);
  }
  if (!options.faketime.empty()) {
    const std::string lib = tq::pty::FaketimeLibrary();
    if (lib.empty() || !fs::exists(lib))
      return ::testing::AssertionFailure() << "libfaketime not found (package faketime)";
    env.Set("LD_PRELOAD", lib);
    env.Set("FAKETIME", "@" + options.faketime);
    env.Set("DONT_FAKE_MONOTONIC", "1");  // timer ticks and key timeouts run on real time
    env.Set(tq::pty::kRealFileTimes, "1");
    asan += std::string(asan.empty() ? "" : ":") + tq::pty::kAsanAfterPreload;
  }
  if (!asan.empty()) env.Set("ASAN_OPTIONS", asan);
  for (const auto& [k, v] : options.env) env.Set(k, v);

  if (m.run_as_other) m.HandDirToOther();

  if (const std::string error = m.pty.Open(m.term->rows(), m.term->cols()); !error.empty())
    return ::testing::AssertionFailure() << error;
  int out[2] = {-1, -1}, err[2] = {-1, -1};
  if (options.stdout_pipe && pipe2(out, O_CLOEXEC) != 0)
    return ::testing::AssertionFailure() << "pipe";
  if (options.stderr_pipe && pipe2(err, O_CLOEXEC) != 0)
    return ::testing::AssertionFailure() << "pipe";
  const int null_fd = options.stdin_null ? open("/dev/null", O_RDONLY | O_CLOEXEC) : -1;

  const bool as_other = m.run_as_other;
  const uid_t uid = m.run_uid;
  const std::string error = m.pty.Spawn({
      .argv = std::move(argv),
      .env = env.Entries(),
      .cwd = m.dir.string(),
      .stdin_fd = null_fd,
      .stdout_fd = out[1],
      .stderr_fd = err[1],
      .search_path = !options.command.empty(),
      .keep_slave = true,
      .in_child =
          [as_other, uid] {
            if (as_other && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0))
              _exit(126);
            // The program starts with no signal blocked or ignored, whatever
            // the test runner left to this process.
            for (int signo : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU,
                              SIGWINCH, SIGCHLD, SIGCONT})
              signal(signo, SIG_DFL);
            tq::testing::ResetIgnoredAtStart();
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
          },
  });
  if (null_fd >= 0) close(null_fd);
  if (!error.empty()) return ::testing::AssertionFailure() << error;
  m.pid = m.pty.pid();
  if (options.stdout_pipe) {
    close(out[1]);
    m.out_pipe = out[0];
    fcntl(m.out_pipe, F_SETFL, fcntl(m.out_pipe, F_GETFL) | O_NONBLOCK);
  }
  if (options.stderr_pipe) {
    close(err[1]);
    m.err_pipe = err[0];
    fcntl(m.err_pipe, F_SETFL, fcntl(m.err_pipe, F_GETFL) | O_NONBLOCK);
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult Session::StartAndSettle(const StartOptions& options) {
  auto started = Start(options);
  if (!started) return started;
  return Settle();
}

pid_t Session::pid() const { return impl_->pid; }

void Session::Signal(int signo) const {
  // Once the child has been reaped its number may belong to another process, so nothing is sent
  // after exited is set.
  if (impl_->pid > 0 && !impl_->exited) kill(impl_->pid, signo);
}

void Session::Resize(int rows, int cols) {
  // The emulator changes first, so that whatever the program redraws on SIGWINCH lands on a screen
  // that already has the new size.
  impl_->term->Resize(rows, cols);
  impl_->pty.Resize(rows, cols);  // the kernel sends SIGWINCH
}

void Session::Press(Key key, int mods) {
  // The emulator turns the key into bytes, which reach to_child through its reply function. The
  // encoding follows the keyboard modes the program has set, so output that sets a mode must have
  // been pumped before the key is pressed.
  impl_->term->Key(ToVTermKey(key), mods);
  impl_->FlushToChild();
}

void Session::PressChar(char32_t ch, int mods) {
  impl_->term->Char(ch, mods);
  impl_->FlushToChild();
}

void Session::Type(std::string_view text) { SendBytes(text); }

void Session::SendHeldAnswers() {
  // Appended behind input already queued, so answers released after typing reach the program after
  // the typed text.
  impl_->to_child += impl_->held_answers;
  impl_->held_answers.clear();
  impl_->FlushToChild();
}

void Session::SendBytes(std::string_view bytes) {
  // Goes around the emulator's key encoding: the program gets exactly these bytes, whatever modes
  // it has set.
  impl_->to_child.append(bytes);
  impl_->FlushToChild();
}

::testing::AssertionResult Session::ExpectThat(const std::function<bool()>& pred,
                                               std::string_view what) {
  const auto deadline = Clock::now() + Deadline();
  for (;;) {
    // Tested before any reading, so a condition that already holds returns at once, and it is
    // tried at least once even when the deadline is very short.
    if (pred()) return ::testing::AssertionSuccess();
    if (Clock::now() >= deadline) break;
    // Read before Pump on purpose. If the child ends during this round, the flag is still false
    // and another round collects what it wrote last; only a silent round after the end stops the
    // loop.
    const bool was_gone = impl_->exited;
    const size_t got = impl_->Pump(kPumpSliceMs);
    if (was_gone && got == 0) {  // nothing can change any more
      if (pred()) return ::testing::AssertionSuccess();
      break;
    }
  }
  auto failure = ::testing::AssertionFailure();
  failure << "timed out waiting for: " << what;
  if (impl_->exited) failure << "\n(the program has ended, status " << impl_->exit_status << ")";
  failure << "\nscreen now:\n" << Picture(Rect{1, 1, rows(), cols()}, 0x07);
  return failure;
}

::testing::AssertionResult Session::CheckScreen(Rect rect, int base_attr,
                                                std::string_view picture) const {
  const Expected expected(rect, base_attr, picture);
  // Looks at the screen as it stands, without reading from the program. Call Settle or one of the
  // waiting methods first if output may be on its way.
  if (expected.Difference(*impl_->term).empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << expected.Report(*impl_->term);
}

::testing::AssertionResult Session::ExpectScreen(Rect rect, int base_attr,
                                                 std::string_view picture) {
  const Expected expected(rect, base_attr, picture);
  // A picture that cannot be read will never match, so this fails at once instead of using up the
  // whole deadline.
  if (!expected.error.empty()) return ::testing::AssertionFailure() << expected.error;
  const auto deadline = Clock::now() + Deadline();
  for (;;) {
    if (expected.Difference(*impl_->term).empty()) return ::testing::AssertionSuccess();
    const bool was_gone = impl_->exited;
    // As in ExpectThat, was_gone is the state before the round. Past the deadline the first half
    // decides and Pump is not called again.
    if (Clock::now() >= deadline || (impl_->Pump(kPumpSliceMs) == 0 && was_gone)) {
      if (expected.Difference(*impl_->term).empty()) return ::testing::AssertionSuccess();
      auto failure = ::testing::AssertionFailure() << expected.Report(*impl_->term);
      if (impl_->exited)
        failure << "\n(the program has ended, status " << impl_->exit_status << ")";
      return failure;
    }
  }
}

::testing::AssertionResult Session::ExpectShownInOrder(const std::vector<Shot>& shots,
                                                       size_t from) {
  std::vector<Expected> expected;
  // All pictures are parsed before the replay starts, so a mistake in a later one is not mistaken
  // for a state the program failed to show.
  for (const Shot& shot : shots) {
    expected.emplace_back(shot.rect, shot.base_attr, shot.picture);
    if (!expected.back().error.empty())
      return ::testing::AssertionFailure() << expected.back().error;
  }
  // Replays everything the program wrote into a terminal of the size it had
  // at the start, looking at the screen before every escape sequence, so
  // that states the program left within one write are seen too.
  const std::string& out = impl_->output;
  Terminal replay(impl_->start_rows, impl_->start_cols);
  replay.set_bold_is_bright(impl_->bold_is_bright);
  size_t next = 0;
  size_t fed = 0;
  // One screen may satisfy several shots in a row, and next only moves forward, so the shots must
  // appear in the given order but other states may come between them.
  const auto look = [&] {
    while (next < expected.size() && expected[next].Difference(replay).empty()) ++next;
  };
  while (fed < out.size() && next < expected.size()) {
    // The search starts one byte on, to step over the ESC at fed itself. For "ab", ESC "[1mX", ESC
    // "[0m" the pieces end at 2, 7 and 11, and the screen is looked at after each.
    size_t esc = out.find('\x1b', fed + 1);
    if (esc == std::string::npos) esc = out.size();
    replay.Write(out.data() + fed, esc - fed);
    fed = esc;
    // Bytes before from are still replayed, since the later screen builds on them, but states seen
    // there do not count. A test can take the size of output() before an action and pass it here.
    if (fed >= from) look();
  }
  if (next == expected.size()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "the program never showed state " << next + 1 << " of " << expected.size()
         << (next > 0 ? " after the ones before it" : "") << "; "
         << expected[next].Report(*impl_->term) << "\n(actual = the screen now)";
}

::testing::AssertionResult Session::ExpectText(int row, int col, std::string_view text) {
  // Counts characters, not bytes, because Text reads one per cell: "é│" has five bytes but covers
  // two cells.
  size_t pos = 0;
  int len = 0;
  while (pos < text.size()) {
    NextCodePoint(text, &pos);
    ++len;
  }
  std::string what(1, '"');
  what.append(text).append("\" at row ").append(std::to_string(row));
  what.append(", column ").append(std::to_string(col));
  return ExpectThat([&] { return Text(row, col, len) == text; }, what);
}

::testing::AssertionResult Session::Settle() {
  Impl& m = *impl_;
  const auto deadline = Clock::now() + Deadline();
  // A plain flag beside the time point: GCC 12 at -Os takes an optional
  // time point here for one that may be read uninitialised.
  bool calm = false;
  Clock::time_point calm_since{};
  // Rest means no output, no unread input and a child blocked waiting, all held for kCalmWindow
  // without a break. One quiet round is not enough, since the program may be between two writes or
  // waiting on its Esc timeout.
  while (Clock::now() < deadline) {
    const size_t got = m.Pump(kPumpSliceMs);
    // A program that has ended and has nothing more to read counts as settled, so a test that
    // expects it to run on has to check exited itself.
    if (m.exited && got == 0) return ::testing::AssertionSuccess();
    if (got == 0 && m.ChildWaiting()) {
      if (!calm) calm_since = Clock::now();
      calm = true;
      if (Clock::now() - calm_since >= kCalmWindow) return ::testing::AssertionSuccess();
    } else {
      // Any output or any sign of work starts the window again from zero.
      calm = false;
    }
  }
  return ::testing::AssertionFailure() << "the program did not come to rest\nscreen now:\n"
                                       << Picture(Rect{1, 1, rows(), cols()}, 0x07);
}

::testing::AssertionResult Session::WaitExit() {
  Impl& m = *impl_;
  if (m.pid <= 0) return ::testing::AssertionFailure() << "not started";
  const auto deadline = Clock::now() + Deadline();
  while (!m.exited && Clock::now() < deadline) m.Pump(kPumpSliceMs);
  if (!m.exited) {
    return ::testing::AssertionFailure() << "the program did not end\nscreen now:\n"
                                         << Picture(Rect{1, 1, rows(), cols()}, 0x07);
  }
  // The end is noticed after the reading within a round, so the last output may still lie in the
  // terminal or the pipes. Rounds without waiting go on until one brings nothing.
  while (m.Pump(0) > 0) {
  }
  return ::testing::AssertionSuccess();
}

int Session::Char(int row, int col) const {
  // Gives 0x20 for a cell never written and -1 for a character outside code page 437.
  return Cp437FromCodePoint(impl_->term->Cell(row, col).chars[0]);
}

// Gives -1 when the cell has no PC attribute byte; AttrKey then says what the cell really holds.
int Session::Attr(int row, int col) const { return CellAttr(impl_->term->Cell(row, col)); }

std::string Session::AttrKey(int row, int col) const {
  return CellKey(impl_->term->Cell(row, col));
}

std::string Session::Text(int row, int col, int len) const {
  std::string out;
  // One character per cell, unwritten cells as blanks, so the result always has len characters
  // though it may have more bytes.
  for (int c = col; c < col + len; ++c) {
    const char32_t ch = impl_->term->Cell(row, c).chars[0];
    AppendUtf8(ch == 0 ? U' ' : ch, out);
  }
  return out;
}

std::string Session::Picture(Rect rect, int base_attr) const {
  return DrawPicture(*impl_->term, rect, base_attr);
}

int Session::rows() const { return impl_->term->rows(); }
int Session::cols() const { return impl_->term->cols(); }
int Session::cursor_row() const { return impl_->term->cursor_row(); }
int Session::cursor_col() const { return impl_->term->cursor_col(); }
bool Session::cursor_visible() const { return impl_->term->cursor_visible(); }
CursorShape Session::cursor_shape() const {
  switch (impl_->term->cursor_shape()) {
    case VTERM_PROP_CURSORSHAPE_UNDERLINE: return CursorShape::kUnderline;
    case VTERM_PROP_CURSORSHAPE_BAR_LEFT: return CursorShape::kBar;
    // A shape that is neither underline nor bar is reported as a block.
    default: return CursorShape::kBlock;
  }
}
bool Session::alt_screen() const { return impl_->term->alt_screen(); }
int Session::bells() const { return impl_->term->bells(); }
const std::string& Session::output() const { return impl_->output; }
// ExpectShownInOrder replays from the first byte kept here, starting on a blank screen. After this
// call it no longer knows what was drawn before, and offsets taken earlier into output() no longer
// hold.
void Session::ClearOutput() { impl_->output.clear(); }
const std::string& Session::captured_stdout() const { return impl_->captured_out; }
const std::string& Session::captured_stderr() const { return impl_->captured_err; }
bool Session::exited() const { return impl_->exited; }
// Has a meaning only once exited is true; until then it is -1.
int Session::exit_status() const { return impl_->exit_status; }
bool Session::killed_by_signal() const { return impl_->signalled; }

}  // namespace tq::e2e
