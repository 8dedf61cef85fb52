// The outcome of a call that can fail, as every room hands it to the room
// above: success, or a failure with the system's error number behind it
// (errno, 0 when the failure is not the system's) and a sentence for
// people saying what failed. A room with numbers of its own for its
// failures (the store's file error codes) extends it, so that the errno and
// the sentence travel up unchanged.
#pragma once

#include <string>
#include <utility>

namespace tq {

class [[nodiscard]] Outcome {
 public:
  Outcome() = default;  // success

  // The system refused with error (never 0); text says what was asked.
  static Outcome Errno(int error, std::string text = {}) {
    return Outcome(true, error, std::move(text));
  }
  // A failure the system did not report (a refusal of our own).
  static Outcome Failed(std::string text) { return Outcome(true, 0, std::move(text)); }

  bool ok() const { return !failed_; }
  int error() const { return error_; }
  const std::string& text() const { return text_; }

 protected:
  Outcome(bool failed, int error, std::string text)
      : failed_(failed), error_(error), text_(std::move(text)) {}
  void SetText(std::string text) { text_ = std::move(text); }

 private:
  bool failed_ = false;
  int error_ = 0;
  std::string text_;
};

}  // namespace tq
