#include "platform/device_wait.h"

namespace tq {
namespace {
DeviceWatcher* g_watcher = nullptr;
}  // namespace

void SetDeviceWatcher(DeviceWatcher* watcher) { g_watcher = watcher; }

bool WaitOnDevice(std::span<pollfd> fds, int timeout_ms) {
  if (g_watcher != nullptr) return g_watcher->Wait(fds, timeout_ms);
  if (poll(fds.data(), fds.size(), timeout_ms) <= 0)
    for (pollfd& p : fds) p.revents = 0;
  return false;
}

}  // namespace tq
