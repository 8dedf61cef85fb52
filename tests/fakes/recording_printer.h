// A printer for tests: keeps every job's bytes, can refuse chosen writes,
// and calls back after each write and at each release (to type keys "while
// it prints", or fail a job).
#pragma once

#include <cerrno>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "printer/printer.h"

namespace tq::testing {

class RecordingPrinter : public Printer {
 public:
  Outcome Claim() override {
    claimed_ = true;
    jobs.emplace_back();
    return Outcome();
  }
  Outcome Write(std::string_view bytes) override {
    int result = 0;
    if (!claimed_) {
      result = EBADF;
      ++unclaimed_writes;
    } else if (refuse && refuse(bytes)) {
      result = ENOSPC;
    } else {
      jobs.back() += bytes;
    }
    if (after_write) after_write(bytes);
    return PrinterFailure(result);
  }
  Outcome Release() override {
    if (!claimed_) ++unclaimed_releases;
    claimed_ = false;
    return PrinterFailure(release ? release() : 0);
  }

  bool claimed() const { return claimed_; }

  std::vector<std::string> jobs;
  int unclaimed_writes = 0;
  int unclaimed_releases = 0;
  // Refuses (ENOSPC) the writes it returns true for; they are not kept.
  std::function<bool(std::string_view)> refuse;
  std::function<void(std::string_view)> after_write;
  // Called at each release (the job's last wait); its errno (0: none) is
  // the release's.
  std::function<int()> release;

 private:
  bool claimed_ = false;
};

}  // namespace tq::testing
