// The standard printer: a byte stream written unchanged. The destination is,
// in this order, the --printer option, the TALEQUARRY_PRINTER environment
// variable, the system's print spooler (lp, raw) when installed, else the
// file TALEQUARRY.PRN in the working directory. A destination is a file
// path (each job appended) or "|command" (each job piped to a new run of
// the command, split into words and run without a shell).
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tq {

class Printer {
 public:
  virtual ~Printer() = default;
  // Claims the device for one job; 0 or an errno.
  virtual int Claim() = 0;
  // Sends bytes unchanged and in order; 0 or an errno. Device faults are
  // offered to the device-error prompt before an error is returned.
  virtual int Write(std::string_view bytes) = 0;
  // Ends the job and gives the device back; 0 or an errno.
  virtual int Release() = 0;
};

// option: the --printer value, empty when not given.
std::unique_ptr<Printer> MakePrinter(const std::string& option);

}  // namespace tq
