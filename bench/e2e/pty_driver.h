// A program on a pseudo-terminal of 25 by 80 read through libvterm, with a
// time stamp on every chunk of output: enough to measure how long a
// program takes to answer a key and how many bytes it writes for it.
#pragma once

#include <sys/types.h>
#include <vterm.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/pty_kit/pty_process.h"
#include "tests/pty_kit/vterm_model.h"

namespace tq::bench {

using Clock = std::chrono::steady_clock;

// One screen cell as the terminal shows it.
struct ScreenCell {
  uint32_t ch = ' ';
  uint32_t fg = 0, bg = 0;  // colour as read back (index, or packed RGB | flag)
  uint8_t flags = 0;        // bold, blink, reverse, underline
  bool operator==(const ScreenCell&) const = default;
};
using Screen = std::vector<ScreenCell>;  // 25 * 80, row by row

struct Answer {
  size_t bytes = 0;    // output bytes from the key until the program fell quiet
  double seconds = 0;  // from the key to the last of those bytes
};

class PtyProgram {
 public:
  // Starts argv[0] (a path) in `cwd` with TERM=xterm-256color, LANG=C.UTF-8.
  PtyProgram(const std::vector<std::string>& argv, const std::string& cwd,
             const std::vector<std::string>& extra_env = {});
  // The destructor kills the child (by its pid) and reaps it.

  Clock::time_point started() const { return started_; }
  pid_t pid() const { return child_.pid(); }
  // CPU time the program's process has used so far, in nanoseconds (its
  // threads' /proc/PID/task/*/schedstat), so that a figure is the
  // program's own work and not the harness's.
  uint64_t CpuNs() const;
  // Times the process's threads were put on a processor (a wake-up each,
  // or a return after being preempted), summed like CpuNs.
  uint64_t Runs() const;

  // Reads output until none came for quiet_ms (or max_ms passed); the
  // answer counts from `since`.
  Answer WaitQuiet(Clock::time_point since, int quiet_ms = 120, int max_ms = 5000);
  // Types a key or a character through the emulator's keyboard encoder, so
  // the bytes are those of the modes the program switched on. Returns the
  // moment the bytes were written.
  Clock::time_point Key(VTermKey key, VTermModifier mod = VTERM_MOD_NONE);
  Clock::time_point Char(uint32_t ch, VTermModifier mod = VTERM_MOD_NONE);
  // Bytes straight to the program, as a terminal sends a paste.
  Clock::time_point Send(const std::string& bytes);

  Screen Snapshot() const;
  std::string RowText(int row) const;  // 1-based, UTF-8
  VTermPos CursorPos() const;          // 0-based row and column

 private:
  uint64_t SchedField(int field) const;
  void Pump(int timeout_ms, size_t& got, Clock::time_point& last);

  tq::pty::PtyProcess child_;
  tq::pty::VtermModel vt_;  // typed keys go to the child as they are encoded
  Clock::time_point started_;
};

// Memory of a running process in KiB: its peak resident set (VmHWM), its
// private dirty pages, and the resident part of its heap.
struct Memory {
  long vm_hwm = 0;
  long private_dirty = 0;
  long heap = 0;
};
Memory ProcessMemory(pid_t pid);

// What a program that writes only the changed cells needs to turn `before`
// into `after`: the changed glyphs in UTF-8, one cursor position sequence
// (CSI row;col H) per run of changed cells, and one colour sequence per
// change of colour along the runs (the first counted as free). A run that
// starts where the cursor stood before (`cursor`, when given) needs no
// cursor position sequence. Erasing sequences and relative cursor moves
// can come in below it, so a ratio under 1 is possible.
size_t LowerBound(const Screen& before, const Screen& after, const VTermPos* cursor = nullptr);

}  // namespace tq::bench
