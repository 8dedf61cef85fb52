// The standard printer: a byte stream written unchanged. The destination is,
// in this order, the --printer option, the TALEQUARRY_PRINTER environment
// variable, the system's print spooler (lp) when installed, else the file
// TALEQUARRY.PRN in the working directory. A destination is a file path
// (each job appended), "|command" (each job piped to a new run of the
// command, split into words and run without a shell), or a path ending in
// ".pdf": each job drawn as PDF pages that replace the file. The spooler is
// given the jobs as PDF too, so that they print on any queue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/device_error.h"
#include "outcome/outcome.h"
#include "printer/device_wait.h"
#include "printer/paper.h"

namespace tq {

// Each call's Outcome is success or the fault's errno (kDeviceNotReady and
// the others below) with PrinterFailure's sentence.
class Printer {
 public:
  virtual ~Printer() = default;
  // Claims the device for one job.
  virtual Outcome Claim() = 0;
  // Sends bytes unchanged and in order. The device may be handed the bytes
  // in blocks, so a fault can be found by a later Write or by Release.
  // Device faults are offered to the device-error prompt before a failure
  // is returned.
  virtual Outcome Write(std::string_view bytes) = 0;
  // Hands over what is still held, ends the job and gives the device back.
  virtual Outcome Release() = 0;
};

// The outcome of a printer's step that ended with error (0: success):
// "PRINTER: " and the fault as the prompt names it (DeviceErrorText).
Outcome PrinterFailure(int error);

inline constexpr const char* kPrinterVariable = "TALEQUARRY_PRINTER";
inline constexpr const char* kPrinterFile = "TALEQUARRY.PRN";

// Where the jobs go.
struct PrinterDestination {
  enum class Kind { kFile, kCommand };
  Kind kind = Kind::kFile;
  std::string file;                // kFile: the path, appended to
  std::vector<std::string> words;  // kCommand: the program and its arguments
  bool pdf = false;                // jobs drawn as PDF (a file is then replaced)
  bool operator==(const PrinterDestination&) const = default;
};

// A destination as written after --printer or in the variable: "|command
// words" (split at blanks and tabs; no shell, so no quoting or expansion)
// or a file path (PDF when it ends in ".pdf", in any case).
PrinterDestination ParsePrinterDestination(std::string_view dest);

// The option when given (not empty), else the variable's value when set and
// not empty, else the spooler when one was found (its path with the job
// title, -t kPrintTitle; given PDF), else TALEQUARRY.PRN.
PrinterDestination ChoosePrinterDestination(const std::string& option, const char* variable,
                                            const std::string& spooler);

// The path of an executable `name` in the directories of `path` (a PATH
// value; empty entries are skipped), or "" when there is none.
std::string FindOnPath(std::string_view name, const char* path);

// What a file destination (a listing appended to a file) must never be:
// the files named (the same file by device and inode, whatever the name),
// and any plain file whose first bytes, up to probe_bytes of them, refuses
// says belong to a data set. Looked at when each job starts.
struct PrinterFence {
  std::vector<std::string> files;
  size_t probe_bytes = 0;
  std::function<bool(std::span<const uint8_t>)> refuses;
};

// fence: what a file destination must not be (a PDF file is replaced by a
// rename, never written into). paper: the sheets PDF is drawn on; without
// one, the system's paper, looked up when a job is first drawn (a start
// that prints nothing never reads it). prompt:
// where the printer's faults are offered. watcher: what keeps the terminal
// alive while the device keeps the program waiting (nullptr: plain polls).
std::unique_ptr<Printer> MakePrinter(const PrinterDestination& destination, PrinterFence fence = {},
                                     const std::optional<PaperSize>& paper = std::nullopt,
                                     const DevicePrompt& prompt = {},
                                     DeviceWatcher* watcher = nullptr);

// option: the --printer value, empty when not given. Reads the variable;
// when neither names a destination, lp is looked for on PATH when the
// first job is claimed.
std::unique_ptr<Printer> MakePrinter(const std::string& option, PrinterFence fence = {},
                                     const std::optional<PaperSize>& paper = std::nullopt,
                                     const DevicePrompt& prompt = {},
                                     DeviceWatcher* watcher = nullptr);

// For a handler of a signal that ends the program: sends SIGTERM to the
// printer command that is running, if one is. Async-signal-safe.
void EndPrinterCommandNow() noexcept;

}  // namespace tq
