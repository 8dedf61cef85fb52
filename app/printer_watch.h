// The screen while the printer keeps the program waiting (a printer command
// that reads slowly, has stopped reading or has not ended yet): the break
// key shows the program-stop box (Enter goes on, a second break or Esc ends
// the program), Ctrl-Esc asks the listing to end after its current page,
// and every other key is read and lost, as keys typed while the listing
// prints are. The program hands the watch to its printer and reaches the
// Ctrl-Esc request through Program. The printer sees the request pending
// too: one that has taken nothing for a while offers not ready at once,
// and retry there forgets the request.
#pragma once

#include <span>

#include "printer/device_wait.h"

namespace tq {

class Console;
class Engine;

class PrinterWatch final : public DeviceWatcher {
 public:
  // console: the one engine draws on. The keys typed meanwhile are read
  // from it straight, not through the engine: none is meant for a field.
  PrinterWatch(Engine& engine, Console& console) : engine_(engine), console_(console) {}

  bool Wait(std::span<pollfd> fds, int timeout_ms) override;

  // From here on the waits are plain polls: the screen has been given back
  // to the terminal (a printer still ending its job waits without it).
  void Stop() { stopped_ = true; }

  // True, once, when Ctrl-Esc was typed while the printer kept the program
  // waiting since the last ForgetCancel.
  bool TakeCancel();
  bool CancelPending() const override { return cancel_; }
  void ForgetCancel() override { cancel_ = false; }

 private:
  Engine& engine_;
  Console& console_;
  bool cancel_ = false;
  bool stopped_ = false;
};

}  // namespace tq
