// The device-error prompt as a printer job meets it. A fault is offered to
// the user (device "PRINTER"); an answer of ignore or fail then stands for
// the rest of the job, so a listing into a full disk or a closed pipe asks
// once, not once per block. Retry is asked again each time. Ignoring a
// write that did not happen would report a failure as success, so ignore
// acts as fail: the bytes are lost and the error goes back to the caller.
#pragma once

#include <csignal>
#include <optional>

#include "platform/device_error.h"

namespace tq {

class PrinterFaults {
 public:
  enum class Answer { kRetry, kFail };

  void NewJob() { standing_.reset(); }

  Answer Offer(int error) {
    if (standing_) return *standing_;
    switch (AskDevice("PRINTER", error)) {
      case DeviceAnswer::kRetry:
        return Answer::kRetry;
      case DeviceAnswer::kIgnore:
      case DeviceAnswer::kFail:
      case DeviceAnswer::kEnd:  // the prompt ends the program itself
        break;
    }
    standing_ = Answer::kFail;
    return Answer::kFail;
  }

 private:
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

// Bytes a printer gathers before it hands them to the device.
inline constexpr size_t kPrinterBlock = 16384;

}  // namespace tq
