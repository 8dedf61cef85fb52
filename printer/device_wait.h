// Waiting on a device without freezing the program. A device that keeps
// the program waiting (a printer command that reads slowly, has stopped
// reading, or has not ended yet) waits in steps through WaitOnDevice, and
// the watcher the application hands to the printer keeps the terminal
// alive meanwhile: the break key, the keys typed, a screen to redraw.
// Without a watcher the wait is a plain poll.
#pragma once

#include <poll.h>

#include <cstdint>
#include <span>

namespace tq {

class DeviceWatcher {
 public:
  virtual ~DeviceWatcher() = default;
  // Waits until one of fds is ready or timeout_ms has passed (revents set
  // as poll sets them), and does what the terminal asks for meanwhile. True
  // when the user was shown something and answered it (the stop box): a
  // device's own patience should then start again.
  virtual bool Wait(std::span<pollfd> fds, int timeout_ms) = 0;
  // True when the user has asked meanwhile for the work to end (the
  // listing's Ctrl-Esc) and that has not been taken or forgotten yet.
  virtual bool CancelPending() const { return false; }
  // The user has chosen to go on waiting: a request to end is dropped.
  virtual void ForgetCancel() {}
};

// Waits through watcher, or polls when it is nullptr.
bool WaitOnDevice(DeviceWatcher* watcher, std::span<pollfd> fds, int timeout_ms);

// Whether a device that has taken nothing for idle_ms is to be offered as
// not ready: after not_ready_ms, or, once the user has asked the work to
// end, after kIdleBeforeCancelMs. A user who has asked to stop is not kept
// waiting the whole time on a device that takes nothing; one that takes its
// bytes, however slowly, is not interrupted.
bool DeviceNotReady(const DeviceWatcher* watcher, int64_t idle_ms, int not_ready_ms);
inline constexpr int kIdleBeforeCancelMs = 1000;
// The plain wait: poll, with every revents cleared when nothing is ready
// (or the poll failed). Always false.
bool PollDevice(std::span<pollfd> fds, int timeout_ms);

}  // namespace tq
