#include "bench/e2e/pty_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tq::bench {

namespace {

constexpr int kRows = 25;
constexpr int kCols = 80;

uint32_t PackColour(VTermScreen* screen, VTermColor c, bool fg) {
  if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return 0xFFFF0000u;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  vterm_screen_convert_color_to_rgb(screen, &c);
  return 0x01000000u | (uint32_t{c.rgb.red} << 16) | (uint32_t{c.rgb.green} << 8) | c.rgb.blue;
}

size_t Utf8Length(uint32_t ch) { return ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4; }

size_t Digits(int n) { return n >= 10 ? 2 : 1; }

// The shortest SGR that changes the pen from a to b (5 bytes for one
// colour, 8 for both, 2 more per other attribute switched).
size_t ColourBytes(const ScreenCell& a, const ScreenCell& b) {
  int params = (a.fg != b.fg) + (a.bg != b.bg);
  size_t bytes = params == 2 ? 8 : params == 1 ? 5 : 0;
  const uint8_t flags = a.flags ^ b.flags;
  for (int bit = 0; bit < 8; ++bit) {
    if (flags & (1u << bit)) bytes += bytes == 0 ? 4 : 2;
  }
  return bytes;
}

}  // namespace

PtyProgram::PtyProgram(const std::vector<std::string>& argv, const std::string& cwd,
                       const std::vector<std::string>& extra_env) {
  winsize ws{};
  ws.ws_row = kRows;
  ws.ws_col = kCols;
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
  started_ = Clock::now();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2) close(slave);
    close(master_);
    if (chdir(cwd.c_str()) != 0) _exit(127);
    std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C.UTF-8", "HOME=" + cwd,
                                    "PATH=/usr/bin:/bin", "LESSHISTFILE=-"};
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  close(slave);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  vt_ = vterm_new(kRows, kCols);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &PtyProgram::OnOutput, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

PtyProgram::~PtyProgram() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (master_ >= 0) close(master_);
  if (vt_) vterm_free(vt_);
}

void PtyProgram::OnOutput(const char* s, size_t len, void* user) {
  auto* self = static_cast<PtyProgram*>(user);
  while (len > 0) {
    const ssize_t n = write(self->master_, s, len);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;
    }
    s += n;
    len -= static_cast<size_t>(n);
  }
}

void PtyProgram::Pump(int timeout_ms, size_t& got, Clock::time_point& last) {
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return;
  char buf[16384];
  for (;;) {
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return;
    last = Clock::now();
    got += static_cast<size_t>(n);
    vterm_input_write(vt_, buf, static_cast<size_t>(n));
  }
}

Answer PtyProgram::WaitQuiet(Clock::time_point since, int quiet_ms, int max_ms) {
  size_t got = 0;
  Clock::time_point last = since;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(max_ms);
  Clock::time_point quiet_from = Clock::now();
  while (Clock::now() < deadline) {
    const size_t before = got;
    Pump(10, got, last);
    if (got != before) {
      quiet_from = Clock::now();
    } else if (got > 0 && Clock::now() - quiet_from >= std::chrono::milliseconds(quiet_ms)) {
      break;
    } else if (got == 0 && Clock::now() - quiet_from >= std::chrono::milliseconds(quiet_ms * 4)) {
      break;  // no answer at all
    }
  }
  vterm_screen_flush_damage(screen_);
  return Answer{got, std::chrono::duration<double>(last - since).count()};
}

Clock::time_point PtyProgram::Key(VTermKey key, VTermModifier mod) {
  const Clock::time_point t = Clock::now();
  vterm_keyboard_key(vt_, key, mod);
  return t;
}

Clock::time_point PtyProgram::Char(uint32_t ch, VTermModifier mod) {
  const Clock::time_point t = Clock::now();
  vterm_keyboard_unichar(vt_, ch, mod);
  return t;
}

Clock::time_point PtyProgram::Send(const std::string& bytes) {
  const Clock::time_point t = Clock::now();
  size_t done = 0;
  size_t got = 0;
  Clock::time_point last = t;
  while (done < bytes.size()) {
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      break;
    } else {
      Pump(1, got, last);  // the program may be waiting for its output to be read
    }
  }
  return t;
}

uint64_t PtyProgram::CpuNs() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/schedstat");
  uint64_t ns = 0;
  in >> ns;
  return ns;
}

namespace {

// The number after `key` on its line of a /proc file ("VmHWM:   2304 kB").
long Field(const std::string& text, const std::string& key, size_t from = 0) {
  const size_t at = text.find("\n" + key, from);
  if (at == std::string::npos) return 0;
  return std::strtol(text.c_str() + at + 1 + key.size(), nullptr, 10);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << "\n" << in.rdbuf();
  return s.str();
}

}  // namespace

Memory ProcessMemory(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  Memory m;
  m.vm_hwm = Field(ReadAll(proc + "/status"), "VmHWM:");
  m.private_dirty = Field(ReadAll(proc + "/smaps_rollup"), "Private_Dirty:");
  const std::string smaps = ReadAll(proc + "/smaps");
  const size_t heap = smaps.find("[heap]");
  if (heap != std::string::npos) m.heap = Field(smaps, "Rss:", heap);
  return m;
}

Screen PtyProgram::Snapshot() const {
  Screen s(kRows * kCols);
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      VTermScreenCell cell;
      vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
      ScreenCell& out = s[static_cast<size_t>(r * kCols + c)];
      out.ch = cell.chars[0] == 0 ? ' ' : cell.chars[0];
      out.fg = PackColour(screen_, cell.fg, true);
      out.bg = PackColour(screen_, cell.bg, false);
      out.flags = static_cast<uint8_t>(cell.attrs.bold | (cell.attrs.blink << 1) |
                                       (cell.attrs.reverse << 2) | (cell.attrs.underline ? 8 : 0));
    }
  }
  return s;
}

std::string PtyProgram::RowText(int row) const {
  char buf[kCols * 4 + 1];
  const VTermRect rect{row - 1, row, 0, kCols};
  const size_t n = vterm_screen_get_text(screen_, buf, sizeof buf - 1, rect);
  return std::string(buf, n);
}

VTermPos PtyProgram::CursorPos() const {
  VTermPos pos{0, 0};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos;
}

size_t LowerBound(const Screen& before, const Screen& after, const VTermPos* cursor) {
  size_t bytes = 0;
  const ScreenCell* pen = nullptr;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      auto changed = [&](int col) {
        const size_t i = static_cast<size_t>(r * kCols + col);
        return !(before[i] == after[i]);
      };
      if (!changed(c)) continue;
      const bool at_cursor = cursor && cursor->row == r && cursor->col == c;
      if (!at_cursor) bytes += 4 + Digits(r + 1) + Digits(c + 1);  // ESC [ r ; c H
      for (; c < kCols && changed(c); ++c) {
        const ScreenCell& cell = after[static_cast<size_t>(r * kCols + c)];
        if (pen) bytes += ColourBytes(*pen, cell);
        pen = &cell;
        bytes += Utf8Length(cell.ch);
      }
    }
  }
  return bytes;
}

}  // namespace tq::bench
