/*
 * Runs a real terminal on its own virtual X server, sends it X key and mouse events, and reads
 * back what it drew as pixels. Spawn, EndGroup and RunCommand carry the process work: long-lived
 * children (the X server, the terminal) run in their own process groups, while xdotool, xwd and
 * the data tool are run to completion with their output captured. Start must succeed before Keys,
 * Click or Screenshot, because it finds the window id and gives that window the focus. Checks on
 * the screen poll screenshots until they match or time out; checks on the program's end poll for
 * files that appear in the shared work directory.
 */
#include "tests/real_terminals/x_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "tests/inherited_signals.h"

// POSIX leaves this declaration to the program; EnvWith walks the array up to its null entry.
extern char** environ;

namespace tq::rt {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The limit for each wait, in milliseconds. atoi gives 0 for text that is not a number, so such a
// value, like zero or a negative one, falls through to the default of 15 seconds.
int TimeoutMs() {
  if (const char* env = std::getenv("TQ_RT_TIMEOUT_MS")) {
    const int ms = std::atoi(env);
    if (ms > 0) return ms;
  }
  return 15000;
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A file that is missing or cannot be opened reads as an empty string, with no error; WaitExit
// relies on this when it treats an empty "stty.before" as a failure.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Empty PATH entries, which a shell would take as the current directory, are skipped here.
bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string d;
  while (std::getline(dirs, d, ':')) {
    if (!d.empty() && ::access((d + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// The pointers borrow the strings' own buffers, so the vector passed in must outlive the result
// and stay unchanged. The closing null is the end mark that execvpe needs.
std::vector<char*> CStrings(const std::vector<std::string>& v) {
  std::vector<char*> out;
  for (const auto& s : v) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// The parent's environment with `overrides` ("NAME=value" sets, "NAME"
// alone removes) applied.
std::vector<std::string> EnvWith(const std::vector<std::string>& overrides) {
  // Overrides are applied in order on a copy, so a later one wins over an earlier one: "LC_ALL"
  // followed by "LC_ALL=C" ends with LC_ALL set to C.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  for (const auto& o : overrides) {
    const std::string name = o.substr(0, o.find('='));
    // The comparison includes the '=', so removing "LANG" leaves "LANGUAGE=..." alone. Erasing
    // before adding also keeps a name from appearing twice.
    std::erase_if(
        env, [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
    if (o.find('=') != std::string::npos) env.push_back(o);
  }
  return env;
}

// Starts argv with `env`, standard input from /dev/null and standard error
// (and standard output, unless out_fd >= 0) into `log_path`, in its own
// process group so that everything it starts ends with it, and ended when
// the test process goes.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& log_path, int out_fd = -1, int keep_fd = -1) {
  // Both arrays are built before the fork and live in this frame, so the child has them ready for
  // execvpe.
  auto args = CStrings(argv);
  auto envp = CStrings(env);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // A test killed by its timeout or a crash must not leave an X server or
  // a terminal running: they end with it.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  // If the parent died between the fork and the prctl call, the death signal would never arrive;
  // the changed parent id shows this, and the child ends itself.
  if (::getppid() != parent) ::_exit(127);
  ::setpgid(0, 0);
  tq::testing::ResetIgnoredAtStart();
  const int in = ::open("/dev/null", O_RDONLY);
  // Append mode keeps what is already in the log. With no log path the output is thrown away,
  // which is how RunCommand drops a command's standard error.
  const int log = ::open(log_path.empty() ? "/dev/null" : log_path.c_str(),
                         O_WRONLY | O_CREAT | O_APPEND, 0644);
  ::dup2(in, 0);
  ::dup2(out_fd >= 0 ? out_fd : log, 1);
  ::dup2(log, 2);
  // Descriptors inherited from the test are closed, above all the ends of pipes: a stray copy of a
  // write end would keep the reader from ever seeing end of file. out_fd already lives on as
  // descriptor 1, so its original may go too. keep_fd stays open under its own number for a child
  // that is told that number.
  for (int fd = 3; fd < 1024; ++fd) {
    if (fd != keep_fd) ::close(fd);
  }
  ::execvpe(args[0], args.data(), envp.data());
  ::_exit(127);
}

// Ends a process group started by Spawn: SIGTERM, then SIGKILL after a
// second.
void EndGroup(pid_t pid) {
  // The guard matters because the pid is negated below: 0 would signal the test's own group, and
  // -1 would turn into process 1. It also makes the call harmless for a terminal or server that
  // was never started.
  if (pid <= 0) return;
  ::kill(-pid, SIGTERM);
  // 100 tries of 10 ms make up the second of grace. waitpid also reaps the leader, so no zombie
  // stays behind.
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) {
      ::kill(-pid, SIGKILL);  // what it started and left behind
      return;
    }
    Sleep(10);
  }
  ::kill(-pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// The caller must have checked that four bytes exist at `at`. The step through unsigned char
// prevents sign extension: where char is signed, a byte AA would otherwise widen to FFFFFFAA and
// spoil the higher bytes.
uint32_t Be32(std::string_view b, size_t at) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(b[at])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

// Counts the zero bits below the mask's lowest set bit: 0xFF0000 gives 16, 0xFF gives 0. The test
// for zero stops an empty mask from looping forever.
int MaskShift(uint32_t mask) {
  int s = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++s;
  }
  return s;
}

}  // namespace

// The name doubles as the executable that MissingTools looks for on PATH, so it must stay the
// command's real name.
const char* TerminalName(Terminal t) { return t == Terminal::kXterm ? "xterm" : "kitty"; }

// Gives the #RRGGBB form that both terminals accept in their colour settings, so {0x0A, 0x0B,
// 0x0C} becomes "#0A0B0C"; failure messages use the same form.
std::string ToString(Rgb c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c.r, c.g, c.b);
  return buf;
}

// Turns an xwd dump into rows of RGB pixels, top row first. A dump that is too short or in a
// format not handled here gives nullopt, which callers treat as having no screenshot.
std::optional<Shot> DecodeXwd(std::string_view b) {
  // The header: 25 big-endian 32-bit words, then the window's name.
  if (b.size() < 100) return std::nullopt;
  const auto word = [&](int i) { return Be32(b, static_cast<size_t>(i) * 4); };
  const uint32_t header_size = word(0), version = word(1), format = word(2);
  const uint32_t width = word(4), height = word(5), byte_order = word(7);
  const uint32_t bits_per_pixel = word(11), bytes_per_line = word(12), visual_class = word(13);
  const uint32_t masks[3] = {word(14), word(15), word(16)};
  const uint32_t ncolors = word(19);
  constexpr uint32_t kZPixmap = 2, kTrueColor = 4, kDirectColor = 5;
  // Only direct pixel formats pass, where the masks alone give the colour and no colour map lookup
  // is needed. The limit on width and height bounds the memory reserved below and keeps both
  // within int.
  if (version != 7 || format != kZPixmap || (bits_per_pixel != 32 && bits_per_pixel != 24) ||
      (visual_class != kTrueColor && visual_class != kDirectColor) || width == 0 || height == 0 ||
      width > 10000 || height > 10000) {
    return std::nullopt;
  }
  // The header size already counts the window name, and a colour map of 12-byte entries follows
  // it. With a header of 107 bytes and 256 entries the pixels start at 107 + 3072 = 3179.
  const size_t image = static_cast<size_t>(header_size) + static_cast<size_t>(ncolors) * 12;
  if (b.size() < image + static_cast<size_t>(bytes_per_line) * height) return std::nullopt;
  Shot shot;
  shot.width = static_cast<int>(width);
  shot.height = static_cast<int>(height);
  shot.pixels.reserve(static_cast<size_t>(width) * height);
  const size_t bytes = bits_per_pixel / 8;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Rows are stepped by bytes_per_line, not by width times pixel size, because a row can end
      // in padding.
      const size_t at = image + static_cast<size_t>(y) * bytes_per_line + x * bytes;
      uint32_t v = 0;
      for (size_t i = 0; i < bytes; ++i) {
        const auto byte = static_cast<uint32_t>(static_cast<unsigned char>(b[at + i]));
        // Byte order 0 means the least significant byte comes first. The bytes 11 22 33 of a
        // 24-bit pixel then give 0x332211; in the other order they give 0x112233.
        v |= byte_order == 0 ? byte << (8 * i) : byte << (8 * (bytes - 1 - i));
      }
      int c[3];
      // With masks FF0000, FF00 and FF, the value 0x00AAAA splits into red 0, green AA and blue
      // AA. The parts are not rescaled, so they compare with 8-bit colours when the masks are 8
      // bits wide.
      for (int k = 0; k < 3; ++k) c[k] = static_cast<int>((v & masks[k]) >> MaskShift(masks[k]));
      shot.pixels.push_back(Rgb{c[0], c[1], c[2]});
    }
  }
  return shot;
}

// An empty result means that everything needed is there; otherwise the text is the reason the
// tests give for skipping. Tools missing from PATH are all listed together, before the two built
// programs are looked at.
std::string MissingTools(Terminal t, const std::vector<std::string>& also) {
  std::vector<std::string> need = {"Xvfb", "xdotool", "xwd", "stty", "od", "dd"};
  need.emplace_back(TerminalName(t));
  need.insert(need.end(), also.begin(), also.end());
  std::string missing;
  for (const auto& n : need) {
    if (!OnPath(n)) missing += (missing.empty() ? "" : ", ") + n;
  }
  if (!missing.empty()) return "not installed: " + missing;
  if (::access(TQ_RT_PROGRAM, X_OK) != 0)
    return std::string("the program is not built: ") + TQ_RT_PROGRAM;
  if (::access(TQ_RT_DATA_TOOL, X_OK) != 0)
    return std::string("the data tool is not built: ") + TQ_RT_DATA_TOOL;
  return {};
}

// Returns the standard output and exit status of a command. One deadline covers both reading and
// waiting; after it the whole group is ended and the status is -1, with the output read so far
// kept. Anything the command left running in its group is killed even when it ended normally.
Ran RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               int timeout_ms) {
  int fds[2];
  // Close-on-exec keeps these ends out of other programs the test process may start. The child's
  // output still works, since dup2 makes descriptor 1 without that flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  // The parent's copy of the write end is closed right after this; while it was open, read could
  // never report end of file.
  const pid_t pid = Spawn(argv, EnvWith(env), "", fds[1]);
  ::close(fds[1]);
  Ran ran;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    // A timeout or an interrupted poll goes back to the top, where the time left is worked out
    // afresh.
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[65536];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    ran.out.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  // End of output is not yet the end of the process, so its exit is awaited separately, within
  // what remains of the deadline.
  int st = 0;
  pid_t done = 0;
  while ((done = ::waitpid(pid, &st, WNOHANG)) == 0 && Clock::now() < deadline) Sleep(5);
  if (done != pid) {
    EndGroup(pid);
    ran.status = -1;  // timed out
    return ran;
  }
  ::kill(-pid, SIGKILL);
  // A death by signal is reported as shells do it: 128 plus the signal number, so SIGTERM (15)
  // gives 143.
  ran.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return ran;
}

// Failures are stored in error_ instead of thrown; Start reports them before it launches a
// terminal.
XServer::XServer() {
  // Xvfb picks a free display number itself and writes it to the pipe once
  // it accepts connections.
  int fds[2];
  if (::pipe(fds) != 0) {
    error_ = "pipe failed";
    return;
  }
  // The write end is passed on as keep_fd because Xvfb is told its number on the command line, and
  // the pipe is made without close-on-exec for the same reason. The 24-bit screen gives the direct
  // pixel format that DecodeXwd accepts. With -noreset the server does not reset itself when its
  // last client disconnects, as short-lived xdotool and xwd runs otherwise could make it do.
  pid_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
                "-nolisten", "tcp", "-noreset"},
               EnvWith({}), "", -1, fds[1]);
  ::close(fds[1]);
  std::string number;
  const auto deadline = Clock::now() + std::chrono::milliseconds(TimeoutMs());
  // The number can arrive in pieces, and only the newline shows that it is complete: "1" could be
  // the start of "12". The short poll lets the deadline be checked, and an Xvfb that exits closes
  // the pipe and ends the loop early.
  while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[32];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    error_ = "Xvfb did not start";
    // The id is cleared after the group has ended, so the destructor does not signal a number that
    // may since belong to another process.
    EndGroup(pid_);
    pid_ = -1;
    return;
  }
  display_ = std::atoi(number.c_str());
}

XServer::~XServer() { EndGroup(pid_); }

Rgb XTerminal::Palette(int ansi_index) {
  // Chosen apart from both the VGA values and the terminals' defaults, so
  // a cell drawn from the palette cannot pass for either.
  static const Rgb kPalette[16] = {
      {0x0A, 0x0B, 0x0C}, {0xC0, 0x10, 0x11}, {0x12, 0xB0, 0x13}, {0xB4, 0x60, 0x14},
      {0x15, 0x16, 0xB8}, {0xB0, 0x17, 0xB1}, {0x18, 0x9C, 0xA4}, {0xB9, 0xBA, 0xBB},
      {0x50, 0x51, 0x52}, {0xF0, 0x60, 0x61}, {0x62, 0xF0, 0x63}, {0xF4, 0xF0, 0x64},
      {0x65, 0x66, 0xF8}, {0xF0, 0x67, 0xF1}, {0x68, 0xEE, 0xF4}, {0xF9, 0xFA, 0xFB},
  };
  // The mask keeps any index within the 16 entries.
  return kPalette[ansi_index & 15];
}

// Lays out a private tree: work_ holds the program's data and the files that report its end, home_
// stands in for the user's home so personal settings stay out, and root_ itself holds the data
// source and the terminal's log.
XTerminal::XTerminal(Terminal terminal) : terminal_(terminal) {
  // mkdtemp replaces the X's in place, so it needs a writable string.
  std::string pattern = (fs::temp_directory_path() / "tq-rt-XXXXXX").string();
  root_ = ::mkdtemp(pattern.data());
  work_ = root_ + "/work";
  home_ = root_ + "/home";
  fs::create_directories(work_);
  fs::create_directories(home_ + "/.config");
  fs::create_directories(home_ + "/.cache");
  fs::create_directories(home_ + "/run");
  ::chmod((home_ + "/run").c_str(), 0700);
  // This is the window's instance name, by which Start finds the window.
  name_ = "tqrt" + std::to_string(::getpid());
}

// The terminal is ended first, so that it no longer writes into the tree while it is being
// searched and removed.
XTerminal::~XTerminal() {
  EndGroup(terminal_pid_);
  const char* keep = std::getenv("TQ_RT_KEEP");
  bool failed = false;
  // KeepShot gives its pictures the "fail-" prefix; finding one means a check failed, and the
  // whole tree is kept for inspection.
  for (const auto& e : fs::directory_iterator(work_)) {
    if (e.path().filename().string().rfind("fail-", 0) == 0) failed = true;
  }
  if ((keep != nullptr && *keep == '1') || failed) {
    std::printf("real-terminal files kept in %s\n", root_.c_str());
    return;
  }
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

::testing::AssertionResult XTerminal::LoadData(std::string_view source) {
  const std::string src = root_ + "/source.txt";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the tool reads it.
  std::ofstream(src, std::ios::binary) << source;
  const Ran r = RunCommand({TQ_RT_DATA_TOOL, "load", "--force", src, work_}, {}, TimeoutMs());
  if (r.status != 0)
    return ::testing::AssertionFailure() << "talequarry-data load: " << r.status << "\n" << r.out;
  return ::testing::AssertionSuccess();
}

// The status is not looked at: if the tool fails, the text differs from what the test expects and
// the comparison shows it.
std::string XTerminal::DumpData() const {
  return RunCommand({TQ_RT_DATA_TOOL, "dump", work_}, {}, TimeoutMs()).out;
}

// The environment shared by the terminal and the X tools. Bare names are removals in EnvWith's
// terms, so resource files, a Wayland display or an enclosing kitty of the user's session cannot
// influence the run.
std::vector<std::string> XTerminal::XEnv() const {
  return {"DISPLAY=" + x_.display(),
          "HOME=" + home_,
          "XDG_CONFIG_HOME=" + home_ + "/.config",
          "XDG_CACHE_HOME=" + home_ + "/.cache",
          "XDG_RUNTIME_DIR=" + home_ + "/run",
          "XAUTHORITY",
          "XENVIRONMENT",
          "XAPPLRESDIR",
          "XUSERFILESEARCHPATH",
          "WAYLAND_DISPLAY",
          "KITTY_CONFIG_DIRECTORY",
          "KITTY_WINDOW_ID",
          "KITTY_PID",
          "KITTY_LISTEN_ON"};
}

// Adds to XEnv what only the terminal and its child need: a fixed locale, software rendering and
// no leftovers of the caller's session. COLORTERM itself is removed, and a truecolor request
// travels as TQ_RT_COLORTERM instead.
std::vector<std::string> XTerminal::Env(const StartOptions& options) const {
  std::vector<std::string> env = XEnv();
  for (const char* v :
       {"LANG=C.UTF-8", "LC_ALL", "LC_CTYPE", "LANGUAGE", "COLUMNS", "LINES", "TMUX", "COLORTERM",
        "TALEQUARRY_PRINTER", "TALEQUARRY_MOUSE", "LIBGL_ALWAYS_SOFTWARE=1", "SHELL=/bin/sh"}) {
    env.emplace_back(v);
  }
  env.push_back("TQ_RT_WORK=" + work_);
  if (options.truecolor) env.emplace_back("TQ_RT_COLORTERM=truecolor");
  // The test's own variables come last so that they win: the C locale test sets LANG and LC_ALL
  // over the values above.
  for (const auto& [k, v] : options.env) env.push_back(k + "=" + v);
  return env;
}

::testing::AssertionResult XTerminal::Start(const StartOptions& options) {
  if (!x_.ok()) return ::testing::AssertionFailure() << x_.error();
  std::vector<std::string> cmd;
  const std::string font = "DejaVu Sans Mono";
  const Rgb background = options.background.value_or(Palette(0));
  if (terminal_ == Terminal::kXterm) {
    // Zero borders and no scroll bar put cell 1,1 at the window's corner, which the cell
    // arithmetic in CellColour and Click assumes. The steady cursor keeps samples of its cell from
    // changing with the blink.
    cmd = {"xterm",     "-name",
           name_,       "-geometry",
           "80x25+0+0", "-b",
           "0",         "-bw",
           "0",         "-fa",
           font,        "-fs",
           "10",        "+sb",
           "-xrm",      "*cursorBlink: false",
           "-xrm",      "*VT100.background: " + ToString(background),
           "-xrm",      "*VT100.foreground: " + ToString(Palette(7)),
           "-xrm",      "*VT100.cursorColor: " + ToString(Palette(7))};
    for (int i = 0; i < 16; ++i) {
      cmd.push_back("-xrm");
      cmd.push_back("*VT100.color" + std::to_string(i) + ": " + ToString(Palette(i)));
    }
    // Extra resources must be added before -e, since xterm takes everything after that option as
    // the command to run.
    for (const auto& r : options.xterm_resources) {
      cmd.emplace_back("-xrm");
      cmd.push_back(r);
    }
    cmd.emplace_back("-e");
  } else {
    // The same conditions as for xterm, in kitty's terms: no user configuration, 80 by 25 cells,
    // no padding, the grid in the top left corner and a cursor that does not blink.
    cmd = {"kitty",
           "--config",
           "NONE",
           "--name",
           name_,
           "--class",
           name_,
           "-o",
           "font_family=" + font,
           "-o",
           "font_size=10",
           "-o",
           "initial_window_width=80c",
           "-o",
           "initial_window_height=25c",
           "-o",
           "remember_window_size=no",
           "-o",
           "window_padding_width=0",
           "-o",
           "placement_strategy=top-left",
           "-o",
           "cursor_blink_interval=0",
           "-o",
           "enable_audio_bell=no",
           "-o",
           "shell_integration=disabled",
           "-o",
           "allow_remote_control=no",
           "-o",
           "linux_display_server=x11",
           "-o",
           "background=" + ToString(background),
           "-o",
           "foreground=" + ToString(Palette(7)),
           "-o",
           "cursor=" + ToString(Palette(7))};
    for (int i = 0; i < 16; ++i) {
      cmd.push_back("-o");
      cmd.push_back("color" + std::to_string(i) + "=" + ToString(Palette(i)));
    }
  }
  cmd.emplace_back(TQ_RT_WRAPPER);
  // A command given in the options replaces the program altogether; options.args is then not used,
  // so such a command must carry its own arguments.
  if (options.command.empty()) {
    cmd.emplace_back(TQ_RT_PROGRAM);
    for (const auto& a : options.args) cmd.push_back(a);
  } else {
    cmd.insert(cmd.end(), options.command.begin(), options.command.end());
  }
  terminal_pid_ = Spawn(cmd, EnvWith(Env(options)), root_ + "/terminal.log");

  // The window: found by its instance name once it is mapped.
  const auto deadline = Clock::now() + std::chrono::milliseconds(TimeoutMs());
  while (Clock::now() < deadline) {
    // The pattern is anchored because xdotool matches regular expressions. While no window
    // matches, the search reports failure and the loop tries again.
    const Ran r = RunCommand(
        {"xdotool", "search", "--onlyvisible", "--classname", "^" + name_ + "$"}, XEnv(), 5000);
    if (r.status == 0 && !r.out.empty()) {
      window_ = r.out.substr(0, r.out.find('\n'));
      return Focus();
    }
    // A terminal that exits early is noticed here instead of after the full timeout. This waitpid
    // reaps it, so the id is cleared before the destructor could use it again.
    if (::waitpid(terminal_pid_, nullptr, WNOHANG) == terminal_pid_) {
      terminal_pid_ = -1;
      return ::testing::AssertionFailure() << TerminalName(terminal_) << " ended at once:\n"
                                           << TerminalLog();
    }
    Sleep(50);
  }
  return ::testing::AssertionFailure() << "no " << TerminalName(terminal_) << " window appeared\n"
                                       << TerminalLog();
}

::testing::AssertionResult XTerminal::Focus() {
  // No window manager runs: the keyboard focus is given to the window
  // directly, and the pointer rests inside it.
  const Ran r = RunCommand(
      {"xdotool", "windowfocus", "--sync", window_, "mousemove", "--window", window_, "1", "1"},
      XEnv(), TimeoutMs());
  if (r.status != 0)
    return ::testing::AssertionFailure() << "xdotool windowfocus: " << r.status << " " << r.out;
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult XTerminal::Keys(const std::vector<std::string>& keys) {
  // No window is named, so xdotool sends the keys through the XTEST extension to whichever window
  // has the focus, which Start arranged. Events addressed to a window would be marked as
  // synthetic, and xterm ignores those by default. Success means only that the keys were sent;
  // callers wait for their effect with ExpectCells.
  std::vector<std::string> cmd = {"xdotool", "key", "--clearmodifiers", "--delay", "60"};
  cmd.insert(cmd.end(), keys.begin(), keys.end());
  const Ran r = RunCommand(cmd, XEnv(), TimeoutMs());
  if (r.status != 0)
    return ::testing::AssertionFailure() << "xdotool key: " << r.status << " " << r.out;
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult XTerminal::Type(std::string_view text) {
  const Ran r =
      RunCommand({"xdotool", "type", "--delay", "40", std::string(text)}, XEnv(), TimeoutMs());
  if (r.status != 0)
    return ::testing::AssertionFailure() << "xdotool type: " << r.status << " " << r.out;
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult XTerminal::Click(int row, int col, int button) {
  // A screenshot is taken just to learn the window's size. At 640x400 pixels a cell is 8x16, so
  // row 12, column 40 is clicked at x = 39*8+4 = 316, y = 11*16+8 = 184, the middle of the cell.
  // Rows and columns count from 1; buttons 4 and 5 are the wheel up and down.
  const auto shot = Screenshot();
  if (!shot) return ::testing::AssertionFailure() << "no screenshot to place the pointer by";
  const int cw = shot->width / 80, ch = shot->height / 25;
  const Ran r = RunCommand(
      {"xdotool", "mousemove", "--window", window_, std::to_string((col - 1) * cw + cw / 2),
       std::to_string((row - 1) * ch + ch / 2), "click", std::to_string(button)},
      XEnv(), TimeoutMs());
  if (r.status != 0)
    return ::testing::AssertionFailure() << "xdotool click: " << r.status << " " << r.out;
  return ::testing::AssertionSuccess();
}

std::optional<Shot> XTerminal::Screenshot() const {
  // Without an output file xwd writes the dump to standard output, where RunCommand collects it.
  // -nobdrs leaves out the window's border, so pixel 0,0 is the window's own corner.
  const Ran r = RunCommand({"xwd", "-silent", "-nobdrs", "-id", window_}, XEnv(), TimeoutMs());
  if (r.status != 0) return std::nullopt;
  return DecodeXwd(r.out);
}

// Returns the colour of the 3x3 pixels in the middle of a cell, or nullopt if they are not all
// equal, as when part of a character crosses them. It therefore suits blank cells, or a block
// cursor over a blank.
std::optional<Rgb> XTerminal::CellColour(const Shot& shot, int row, int col) const {
  // The terminals draw 80x25 cells from the window's top left corner; the
  // window may be a few pixels larger than the cells.
  const int cw = shot.width / 80, ch = shot.height / 25;
  const int x = (col - 1) * cw + cw / 2, y = (row - 1) * ch + ch / 2;
  // Three pixels each way is the least that keeps the sampled block inside the cell: with a width
  // of 3 the middle is pixel 1 and the block covers 0 to 2.
  if (cw < 3 || ch < 3) return std::nullopt;
  const Rgb c = shot.At(x, y);
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (!(shot.At(x + dx, y + dy) == c)) return std::nullopt;
    }
  }
  return c;
}

namespace {

// The squared distance is enough, as results are only compared with each other; at most it is
// 3*255*255 = 195075, well within int.
int Distance(Rgb a, Rgb b) {
  return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

}  // namespace

bool XTerminal::CellHasLine(const Shot& shot, int row, int col, bool horizontal, Rgb ink,
                            Rgb paper) const {
  const int cw = shot.width / 80, ch = shot.height / 25;
  const int x0 = (col - 1) * cw, y0 = (row - 1) * ch;
  // Smoothed edges of glyphs have in-between colours, so a pixel counts as ink when it is nearer
  // to the ink than to the paper; a tie counts as paper.
  const auto inked = [&](int x, int y) {
    return Distance(shot.At(x, y), ink) < Distance(shot.At(x, y), paper);
  };
  // A line may stop a pixel or two short of the cell's edge (xterm leaves
  // the line spacing below its glyphs blank).
  const int length = horizontal ? cw : ch;
  // The outer loop steps across the cell, the inner one along the line's direction. In an 8x16
  // cell a horizontal line needs 6 inked pixels in a row on one of 16 pixel rows, a vertical one
  // 14 on one of 8 columns. Of a double line, one stroke is enough.
  for (int i = 0; i < (horizontal ? ch : cw); ++i) {
    int run = 0, longest = 0;
    for (int j = 0; j < length; ++j) {
      run = (horizontal ? inked(x0 + j, y0 + i) : inked(x0 + i, y0 + j)) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    if (longest >= length - 2) return true;
  }
  return false;
}

// Uses the same ink test as CellHasLine, so the picture in a failure message shows exactly what
// that check saw.
std::string XTerminal::CellPicture(const Shot& shot, int row, int col, Rgb ink, Rgb paper) const {
  const int cw = shot.width / 80, ch = shot.height / 25;
  std::string out;
  for (int y = (row - 1) * ch; y < row * ch; ++y) {
    for (int x = (col - 1) * cw; x < col * cw; ++x) {
      out += Distance(shot.At(x, y), ink) < Distance(shot.At(x, y), paper) ? '#' : '.';
    }
    out += '\n';
  }
  return out;
}

// Saves the window as it is now. Characters other than letters and digits become '-', so "the
// menu, lit" is stored as "fail-the-menu--lit.xwd"; the prefix makes the destructor keep the
// files.
void XTerminal::KeepShot(const std::string& what) const {
  std::string name = "fail-";
  for (char c : what) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
  // The shell is needed for the redirection. The window and path are passed as $0 and $1, not
  // pasted into the script, so they need no quoting.
  RunCommand(
      {"sh", "-c", "xwd -silent -nobdrs -id \"$0\" > \"$1\"", window_, work_ + "/" + name + ".xwd"},
      XEnv(), TimeoutMs());
}

::testing::AssertionResult XTerminal::ExpectCells(const std::vector<CellIs>& cells,
                                                  std::string_view what) {
  // Polls until one single screenshot has every cell right; matches from different shots are not
  // added up. A state already on the screen passes at once, so the cells must differ from the
  // screen before if they are to prove that a key took effect.
  const auto deadline = Clock::now() + std::chrono::milliseconds(TimeoutMs());
  std::string last = "no screenshot";
  do {
    if (auto shot = Screenshot()) {
      std::ostringstream mismatch;
      for (const auto& cell : cells) {
        const auto c = CellColour(*shot, cell.row, cell.col);
        // A cell without one uniform colour counts as a mismatch, which covers shots taken in the
        // middle of a redraw.
        if (!c || !(*c == cell.colour)) {
          mismatch << "cell " << cell.row << "," << cell.col << " is "
                   << (c ? ToString(*c) : std::string("not one colour")) << ", not "
                   << ToString(cell.colour) << "; ";
        }
      }
      last = mismatch.str();
      if (last.empty()) return ::testing::AssertionSuccess();
    }
    Sleep(100);
  } while (Clock::now() < deadline);
  KeepShot(std::string(what));
  return ::testing::AssertionFailure() << TerminalName(terminal_) << ": " << what << ": " << last;
}

::testing::AssertionResult XTerminal::WaitForFile(const std::string& name, int timeout_ms) const {
  // Only the file's existence is tested, so callers that read it depend on its content being there
  // once the name appears.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (Clock::now() < deadline) {
    if (fs::exists(work_ + "/" + name)) return ::testing::AssertionSuccess();
    Sleep(50);
  }
  return ::testing::AssertionFailure() << "no file " << name << " within " << timeout_ms << " ms";
}

::testing::AssertionResult XTerminal::WaitExit() {
  // Waits for the end of the program, then compares the terminal line settings from before and
  // after it. It can fail although the program ended, as the test that leaves the echo off
  // expects.
  auto done = WaitForFile("status", TimeoutMs());
  if (!done) {
    KeepShot("exit");
    return done << ": the program did not end";
  }
  // The exit status is stored before the settings are compared, so exit_status() is meaningful
  // even when that comparison fails.
  exit_status_ = std::atoi(ReadWhole(work_ + "/status").c_str());
  auto after = WaitForFile("stty.after", TimeoutMs());
  if (!after) return after;
  const std::string before = ReadWhole(work_ + "/stty.before");
  const std::string now = ReadWhole(work_ + "/stty.after");
  // An empty "before" is a failure too; otherwise two missing records would compare as equal.
  if (before.empty() || before != now) {
    return ::testing::AssertionFailure()
           << "the line settings changed: stty -g was\n  " << before << "and is\n  " << now;
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult XTerminal::Probe(const std::vector<std::string>& keys,
                                            std::string* hex) {
  // Keys sent before the reader is ready could go astray, so its ready file is awaited first. The
  // bytes come back as hex text with trailing blanks and newlines cut off, ready for an exact
  // comparison. Callers end their keys with a period, whose own byte is not in the hex they
  // expect.
  auto ready = WaitForFile("probe.ready", TimeoutMs());
  if (!ready) return ready;
  auto sent = Keys(keys);
  if (!sent) return sent;
  auto got = WaitForFile("probe", TimeoutMs());
  if (!got) return got;
  *hex = ReadWhole(work_ + "/probe");
  while (!hex->empty() && (hex->back() == '\n' || hex->back() == ' ')) hex->pop_back();
  return ::testing::AssertionSuccess();
}

std::string XTerminal::TerminalLog() const { return ReadWhole(root_ + "/terminal.log"); }

}  // namespace tq::rt
