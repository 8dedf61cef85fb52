// Waiting on a device without freezing the program. A device that keeps
// the program waiting (a printer command that reads slowly, has stopped
// reading, or has not ended yet) waits in steps through WaitOnDevice, and
// the watcher the application hands to the printer keeps the terminal
// alive meanwhile: the break key, the keys typed, a screen to redraw.
// Without a watcher the wait is a plain poll.
#pragma once

#include <poll.h>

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
};

// Waits through watcher, or polls when it is nullptr.
bool WaitOnDevice(DeviceWatcher* watcher, std::span<pollfd> fds, int timeout_ms);
// The plain wait: poll, with every revents cleared when nothing is ready
// (or the poll failed). Always false.
bool PollDevice(std::span<pollfd> fds, int timeout_ms);

}  // namespace tq
