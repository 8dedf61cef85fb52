// The outcome of a step inside the store: the failure value every room
// returns (the errno behind it and a sentence for people), with the file
// error code it has for the procedures and how it ends the operation. A
// failure is either reported back (the operation ends, the caller reads the
// code and goes on) or fatal (the operation raises FatalFileError with its
// heading, which ends the run). The store's own steps pass it up; only the
// public operations turn it into a reported code or the fatal error.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "outcome/outcome.h"
#include "store/file_errors.h"

namespace tq {

class [[nodiscard]] FileStatus : public Outcome {
 public:
  FileStatus() = default;  // success

  static FileStatus ReportedBack(FileErrorCode code) { return FileStatus(code, 0, false); }
  // os_error: the system's error number behind it, 0 if none.
  static FileStatus Fatal(FileErrorCode code, int os_error = 0) {
    return FileStatus(code, os_error, true);
  }
  // A system call failed in the middle of an operation: fatal, with the
  // code for its error number.
  static FileStatus System(int error) { return Fatal(CodeForErrno(error), error); }
  // The same for a failed call of the file layer: its errno; the sentence
  // is left for the step that knows what the call was for.
  static FileStatus System(const Outcome& failed) { return System(failed.error()); }

  // The same status with a sentence for people ("BIBLE.DAT exists
  // already"), for the data tool's messages.
  FileStatus WithText(std::string text) && {
    SetText(std::move(text));
    return std::move(*this);
  }

  bool fatal() const { return fatal_; }
  FileErrorCode code() const { return code_; }
  std::string_view code_text() const { return FileErrorText(code_); }

 private:
  FileStatus(FileErrorCode code, int os_error, bool fatal)
      : Outcome(code != kNoFileError, os_error, {}), code_(code), fatal_(fatal) {}

  FileErrorCode code_ = kNoFileError;
  bool fatal_ = false;
};

}  // namespace tq
