// The terminal as the whole process holds it: the saved and raw modes, the
// bytes that give the terminal back and take it again, and the signal
// handlers that need them. Everything a handler touches is prepared before
// the handlers go in, and the handlers use only async-signal-safe calls:
// SIGWINCH and SIGINT only set flags and wake the key wait through a
// self-pipe; every signal whose default action ends the process (unless it
// was ignored when the handlers went in) gives the terminal back and then
// dies by the signal; SIGTSTP gives it back, stops, and takes it again on
// resume; SIGXFSZ is ignored, so that a write over the file size limit
// fails with EFBIG instead of killing the program.
#pragma once

#include <signal.h>
#include <termios.h>

#include <atomic>
#include <cstddef>
#include <string>

namespace tq {

struct TerminalSession {
  int in_fd = -1;
  int out_fd = -1;
  int wake_read_fd = -1;
  int wake_write_fd = -1;
  termios saved{};
  termios raw{};
  // Leaving: without and with the bell settings put back.
  std::string give_back;
  std::string give_back_bell;
  // Taking the terminal (again): alternate screen and key modes.
  std::string take;
  std::atomic<bool> taken{false};
  // The terminal's input is the program's to read (terminal_reader.h):
  // false from just before the terminal is given back (a stop, a fatal
  // signal, the end) until it is taken again.
  std::atomic<bool> reading{false};
  std::atomic<bool> bell_changed{false};
  // Called by a dying signal's handler once the terminal is given back.
  void (*on_dying_signal)() noexcept = nullptr;
};

namespace session {

// Installs the handlers for `s`, which must outlive Uninstall().
void Install(TerminalSession* s);
void Uninstall();

// Holds off the handled signals (returns the mask to put back), so that a
// signal cannot arrive halfway through giving the terminal back.
sigset_t HoldSignals();
void ReleaseSignals(const sigset_t& previous);

// Flags set by the handlers, cleared by reading: true when the terminal
// was resized or given back after a stop since the last call, so that the
// screen is to be measured and painted again.
bool TakeRepaint();

// Async-signal-safe pieces, also used on the normal paths.
void WriteAll(int fd, const char* data, size_t size);
void WriteGiveBack(const TerminalSession& s);  // the leaving bytes only
void Take(TerminalSession& s);                 // raw mode, the taking bytes, then reading
// Empties the self-pipe.
void DrainWake(const TerminalSession& s);

}  // namespace session
}  // namespace tq
