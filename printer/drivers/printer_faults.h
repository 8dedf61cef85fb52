// The device-error prompt as a printer job meets it. A fault is offered to
// the user (device "PRINTER"); an answer of ignore or fail then stands for
// the rest of the job, so a listing into a full disk or a closed pipe asks
// once, not once per block. Retry is asked again each time. Ignoring a
// write that did not happen would report a failure as success, so ignore
// acts as fail: the bytes are lost and the error goes back to the caller.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "files/device_error.h"

namespace tq {

class PrinterFaults {
 public:
  enum class Answer { kRetry, kFail };

  explicit PrinterFaults(DevicePrompt prompt = {}) : prompt_(std::move(prompt)) {}

  void NewJob() { standing_.reset(); }

  // said: what the device reported about the fault, shown with it.
  Answer Offer(int error, std::string_view said = {}) {
    if (standing_) return *standing_;
    switch (AskDevice(prompt_, "PRINTER", error, said)) {
      case DeviceAnswer::kRetry: return Answer::kRetry;
      case DeviceAnswer::kIgnore:
      case DeviceAnswer::kFail:
      case DeviceAnswer::kEnd:  // the prompt ends the program itself (DeviceEnd)
        break;
    }
    standing_ = Answer::kFail;
    return Answer::kFail;
  }

 private:
  DevicePrompt prompt_;
  std::optional<Answer> standing_;
};

// While it lives, a write into a pipe whose reader has gone fails with
// EPIPE instead of killing the program.
class SigpipeIgnored {
 public:
  SigpipeIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &saved_);
  }
  ~SigpipeIgnored() { sigaction(SIGPIPE, &saved_, nullptr); }
  SigpipeIgnored(const SigpipeIgnored&) = delete;
  SigpipeIgnored& operator=(const SigpipeIgnored&) = delete;

 private:
  struct sigaction saved_ {};
};

// Writes bytes from done on until all are written or a write fails; done
// advances past what was written. 0, or the failing write's error (EIO for
// a write that took nothing). An interrupted write is simply repeated.
inline int WriteFrom(int fd, std::string_view bytes, size_t& done) {
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    const int error = n == 0 ? EIO : errno;
    if (error != EINTR) return error;
  }
  return 0;
}

// Bytes a printer gathers before it hands them to the device.
inline constexpr size_t kPrinterBlock = 16384;

}  // namespace tq
