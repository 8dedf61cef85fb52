// The console on a real terminal: the cell grid shown on the alternate
// screen as a diff of what changed, keys decoded from the terminal's bytes,
// timer ticks from the monotonic clock, the beep, the break key, and the
// terminal restored on every way out.
#pragma once

#include <memory>

#include "outcome/outcome.h"
#include "terminal/console.h"

namespace tq {

struct TerminalOptions {
  // Clicks and the wheel are reported (ReadKey's mouse codes); off, the
  // terminal keeps the mouse for its own selection.
  bool mouse = false;
  // What else a signal that ends the program must end on its way out, after
  // the terminal is given back (the printer's running command): called in
  // the signal handler, so async-signal-safe.
  void (*on_dying_signal)() noexcept = nullptr;
};

class TerminalConsole;

// What taking the terminal gave: the console, or none and why (the
// terminal left untouched).
struct TerminalStart {
  std::unique_ptr<TerminalConsole> console;
  Outcome outcome;
};

class TerminalConsole : public Console {
 public:
  // Takes the terminal on standard input and output: raw mode, alternate
  // screen, extended key reporting (after asking the terminal which modes
  // it has), signal handlers. No console when either is not a terminal.
  static TerminalStart Start(const TerminalOptions& options = {});
  ~TerminalConsole() override;  // restores the terminal

  // Gives the terminal back exactly as it was found (idempotent): leaving
  // the alternate screen brings back the shell's screen and its cursor.
  virtual void Restore() = 0;
};

}  // namespace tq
