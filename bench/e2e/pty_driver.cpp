/*
 * Runs a child program on a pseudo-terminal and feeds its output to a terminal emulator, which
 * also encodes the keys sent back. The reads in Pump stamp and count each chunk; WaitQuiet loops
 * over it until the output stops and measures from the time stamp that Key, Char or Send returned.
 * Snapshot turns the emulator's state into plain cells, and LowerBound prices the difference
 * between two such screens in bytes. CPU and memory figures come from /proc, where an unreadable
 * entry counts as zero.
 */
#include "bench/e2e/pty_driver.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tq::bench {

namespace {

constexpr int kRows = 25;
constexpr int kCols = 80;

// Keeps the three kinds of colour apart, so that cells compare by plain equality: index 5 stays 5,
// while RGB (0, 0, 5) becomes 0x01000005. The default is tested first because libvterm marks it
// with a flag on top of an indexed or RGB colour.
uint32_t PackColour(const tq::pty::VtermModel& vt, VTermColor c, bool fg) {
  if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return 0xFFFF0000u;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  c = vt.ToRgb(c);
  return 0x01000000u | (uint32_t{c.rgb.red} << 16) | (uint32_t{c.rgb.green} << 8) | c.rgb.blue;
}

size_t Utf8Length(uint32_t ch) { return ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4; }

// Two digits are enough for rows up to 25 and columns up to 80.
size_t Digits(int n) { return n >= 10 ? 2 : 1; }

// The shortest SGR that changes the pen from a to b (5 bytes for one
// colour, 8 for both, 2 more per other attribute switched).
size_t ColourBytes(const ScreenCell& a, const ScreenCell& b) {
  int params = (a.fg != b.fg) + (a.bg != b.bg);
  size_t bytes = params == 2 ? 8 : params == 1 ? 5 : 0;
  const uint8_t flags = a.flags ^ b.flags;
  for (int bit = 0; bit < 8; ++bit) {
    // The first attribute alone costs a whole sequence (ESC [ 1 m, 4 bytes); after that each adds
    // a separator and a digit, so bold with one colour is 5 + 2 = 7.
    if (flags & (1u << bit)) bytes += bytes == 0 ? 4 : 2;
  }
  return bytes;
}

}  // namespace

PtyProgram::PtyProgram(const std::vector<std::string>& argv, const std::string& cwd,
                       const std::vector<std::string>& extra_env)
    : vt_(kRows, kCols,
          [this](const char* s, size_t len) { child_.WriteAll(std::string_view(s, len)); }) {
  std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C.UTF-8", "HOME=" + cwd,
                                  "PATH=/usr/bin:/bin", "LESSHISTFILE=-"};
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  if (!child_.Open(kRows, kCols).empty()) throw std::runtime_error("openpty");
  // Stamped before the spawn, so that start-up times include creating the process.
  started_ = Clock::now();
  if (!child_.Spawn({.argv = argv, .env = std::move(env), .cwd = cwd}).empty())
    throw std::runtime_error("fork");
}

void PtyProgram::Pump(int timeout_ms, size_t& got, Clock::time_point& last) {
  if (!child_.WaitReadable(timeout_ms)) return;
  got += child_.ReadAvailable([&](const char* buf, size_t n) {
    // Stamped before the emulator parses the chunk, so that its parsing is not charged to this
    // chunk.
    last = Clock::now();
    vt_.Write(buf, n);
  });
}

// The silence that ends the wait is not in the result, since `last` moves only when bytes arrive.
// With no output at all it gives up after four quiet periods (480 ms by default) and returns 0
// bytes and 0 seconds.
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
  vt_.FlushDamage();
  return Answer{got, std::chrono::duration<double>(last - since).count()};
}

Clock::time_point PtyProgram::Key(VTermKey key, VTermModifier mod) {
  const Clock::time_point t = Clock::now();
  vt_.Key(key, mod);
  return t;
}

Clock::time_point PtyProgram::Char(uint32_t ch, VTermModifier mod) {
  const Clock::time_point t = Clock::now();
  vt_.Char(ch, mod);
  return t;
}

Clock::time_point PtyProgram::Send(const std::string& bytes) {
  const Clock::time_point t = Clock::now();
  size_t got = 0;
  // Output read during the write reaches the screen, but its count ends with these locals: a later
  // WaitQuiet counts only what it reads itself.
  Clock::time_point last = t;
  // The program may be waiting for its output to be read.
  child_.WriteAll(bytes, [&] { Pump(1, got, last); });
  return t;
}

// Summed over the process's threads: a thread that reads the terminal
// counts as the program's work too.
// schedstat: time on a processor (ns), time waiting for one, times run.
uint64_t PtyProgram::SchedField(int field) const {
  const std::string tasks = "/proc/" + std::to_string(child_.pid()) + "/task";
  uint64_t total = 0;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
    std::ifstream in(task.path() / "schedstat");
    uint64_t value = 0;
    // Reads up to the wanted column and keeps the last value; a thread that has ended since the
    // listing adds 0.
    for (int i = 0; i <= field; ++i) in >> value;
    total += value;
  }
  return total;
}
uint64_t PtyProgram::CpuNs() const { return SchedField(0); }
uint64_t PtyProgram::Runs() const { return SchedField(2); }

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
  // The leading newline lets Field, which looks for a newline before the key, match the first line
  // too.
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
  // Searching from the heap's header line finds the Rss of that mapping, not of an earlier one.
  if (heap != std::string::npos) m.heap = Field(smaps, "Rss:", heap);
  return m;
}

Screen PtyProgram::Snapshot() const {
  Screen s(kRows * kCols);
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      const VTermScreenCell cell = vt_.Cell(r + 1, c + 1);
      ScreenCell& out = s[static_cast<size_t>(r * kCols + c)];
      // An empty cell becomes a space, so erasing and writing a blank compare equal.
      out.ch = cell.chars[0] == 0 ? ' ' : cell.chars[0];
      out.fg = PackColour(vt_, cell.fg, true);
      out.bg = PackColour(vt_, cell.bg, false);
      out.flags = static_cast<uint8_t>(cell.attrs.bold | (cell.attrs.blink << 1) |
                                       (cell.attrs.reverse << 2) | (cell.attrs.underline ? 8 : 0));
    }
  }
  return s;
}

std::string PtyProgram::RowText(int row) const { return vt_.Text(row, 1, kCols); }

VTermPos PtyProgram::CursorPos() const { return vt_.StateCursor(); }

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
      // Row 5, column 12 costs 4 + 1 + 2 = 7 bytes.
      if (!at_cursor) bytes += 4 + Digits(r + 1) + Digits(c + 1);  // ESC [ r ; c H
      // Advances the outer loop's column, so a run is priced once; it stops at the row's end, and
      // a change continuing on the next row starts a new run.
      for (; c < kCols && changed(c); ++c) {
        const ScreenCell& cell = after[static_cast<size_t>(r * kCols + c)];
        if (pen) bytes += ColourBytes(*pen, cell);
        // The pen carries over from run to run and row to row, as a terminal's does.
        pen = &cell;
        bytes += Utf8Length(cell.ch);
      }
    }
  }
  return bytes;
}

}  // namespace tq::bench
