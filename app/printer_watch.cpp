#include "app/printer_watch.h"

#include "screen/engine.h"
#include "terminal/break_flag.h"
#include "terminal/console.h"
#include "terminal/key_codes.h"

namespace tq {

bool PrinterWatch::Wait(std::span<pollfd> fds, int timeout_ms) {
  if (stopped_) return PollDevice(fds, timeout_ms);
  console_.WaitWith(fds, timeout_ms);
  bool asked = false;
  if (BreakRaised()) {
    engine_.TestBreak();
    asked = true;
  }
  while (console_.KeyWaiting()) {
    const int key = console_.ReadKey();
    if (key == kKeyBreak) {
      engine_.TestBreak();
      asked = true;
    } else if (key == key::kCtrlEsc) {
      cancel_ = true;
    }
  }
  return asked;
}

bool PrinterWatch::TakeCancel() {
  if (!cancel_) return false;
  cancel_ = false;
  return true;
}

}  // namespace tq
