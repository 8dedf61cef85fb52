#include "app/printer_watch.h"

#include <memory>

#include "platform/break_flag.h"
#include "platform/console.h"
#include "platform/device_wait.h"
#include "platform/key_codes.h"
#include "screen/engine.h"

namespace tq {
namespace {

class PrinterWatch final : public DeviceWatcher {
 public:
  explicit PrinterWatch(Engine& engine) : engine_(engine) {}

  bool Wait(std::span<pollfd> fds, int timeout_ms) override {
    Console& console = engine_.console();
    console.WaitWith(fds, timeout_ms);
    bool asked = false;
    if (BreakRaised()) {
      engine_.TestBreak();
      asked = true;
    }
    while (console.KeyWaiting()) {
      const int key = console.ReadKey();
      if (key == kKeyBreak) {
        engine_.TestBreak();
        asked = true;
      } else if (key == key::kCtrlEsc) {
        cancel_ = true;
      }
    }
    return asked;
  }

  bool cancel_ = false;

 private:
  Engine& engine_;
};

std::unique_ptr<PrinterWatch> g_watch;

}  // namespace

void InstallPrinterWatch(Engine& engine) {
  g_watch = std::make_unique<PrinterWatch>(engine);
  SetDeviceWatcher(g_watch.get());
}

void RemovePrinterWatch() {
  SetDeviceWatcher(nullptr);
  g_watch.reset();
}

bool TakePrinterCancel() {
  if (!g_watch || !g_watch->cancel_) return false;
  g_watch->cancel_ = false;
  return true;
}

void ForgetPrinterCancel() {
  if (g_watch) g_watch->cancel_ = false;
}

}  // namespace tq
