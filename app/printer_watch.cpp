#include "app/printer_watch.h"

#include "files/device_error.h"
#include "screen/engine.h"
#include "terminal/break_flag.h"
#include "terminal/console.h"
#include "terminal/key_codes.h"

namespace tq {
namespace {

// The program-stop box over the wait. An end chosen there leaves through
// the printer as the device's end, which the printer room can name, never
// as the screen's ProgramEnd.
void TestBreakDuringWait(Engine& engine) {
  try {
    engine.TestBreak();
  } catch (const ProgramEnd& end) {
    throw DeviceEnd{"PRINTER", 0, end.status};
  }
}

}  // namespace

bool PrinterWatch::Wait(std::span<pollfd> fds, int timeout_ms) {
  if (stopped_) return PollDevice(fds, timeout_ms);
  console_.WaitWith(fds, timeout_ms);
  bool asked = false;
  if (BreakRaised()) {
    TestBreakDuringWait(engine_);
    asked = true;
  }
  while (console_.KeyWaiting()) {
    const int key = console_.ReadKey();
    if (key == kKeyBreak) {
      TestBreakDuringWait(engine_);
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
