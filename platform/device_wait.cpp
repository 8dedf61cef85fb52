/*
 * Hands a device wait to the watcher, or to poll without one.
 */
#include "platform/device_wait.h"

namespace tq {

bool WaitOnDevice(DeviceWatcher* watcher, std::span<pollfd> fds, int timeout_ms) {
  if (watcher != nullptr) return watcher->Wait(fds, timeout_ms);
  return PollDevice(fds, timeout_ms);
}

bool PollDevice(std::span<pollfd> fds, int timeout_ms) {
  // A failed poll can leave stale revents behind.
  if (poll(fds.data(), fds.size(), timeout_ms) <= 0)
    for (pollfd& p : fds) p.revents = 0;
  return false;
}

}  // namespace tq
