/*
 * Waits on a device through the watcher or by poll, and tells when it has been idle too long.
 */
#include "printer/device_wait.h"

namespace tq {

bool WaitOnDevice(DeviceWatcher* watcher, std::span<pollfd> fds, int timeout_ms) {
  if (watcher != nullptr) return watcher->Wait(fds, timeout_ms);
  return PollDevice(fds, timeout_ms);
}

bool PollDevice(std::span<pollfd> fds, int timeout_ms) {
  if (poll(fds.data(), fds.size(), timeout_ms) <= 0)
    for (pollfd& p : fds) p.revents = 0;
  return false;
}

bool DeviceNotReady(const DeviceWatcher* watcher, int64_t idle_ms, int not_ready_ms) {
  if (idle_ms >= not_ready_ms) return true;
  // With a limit of 30000, 1500 ms idle gives true only while a cancel is pending; 900 ms gives
  // false either way.
  return idle_ms >= kIdleBeforeCancelMs && watcher != nullptr && watcher->CancelPending();
}

}  // namespace tq
