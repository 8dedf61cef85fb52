// A printer that pipes each job into a new run of a command (the spooler,
// or a command given as "|command"). The command is started directly with
// its words as arguments, never through a shell, in a session of its own:
// it has no controlling terminal, so it can neither read the keyboard nor
// be stopped for trying, and the terminal's keys never reach it. Its
// standard input is the job; its output and errors are captured, and their
// first line is shown with a fault (so a password prompt or a spooler's
// complaint is seen, not lost). A job succeeds when the command exits with
// status 0; when lp fails, the fault is kSpoolerRefused, so that the prompt
// can say why in words.
//
// The program never blocks on the command: it writes only what the pipe
// takes and waits in steps through WaitOnDevice, so the terminal stays
// alive. A run that takes no byte for the not-ready time (or, once its
// input has ended, does not end in that time), or that has been stopped,
// is offered to the device-error prompt as not ready: retry waits again,
// fail ends the run and the job. Once the user has asked the listing to
// end (the watcher's pending Ctrl-Esc), a second without a byte taken is
// enough; retry then also drops the request. A run that has to be ended gets its end
// of input, then SIGTERM, then SIGKILL; one still going when the program
// ends gets kEndGraceMs first.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "printer/device_wait.h"
#include "printer/drivers/printer_faults.h"
#include "printer/printer.h"
#include "printer/spooler_refusal.h"

namespace tq {

class CommandPrinter : public Printer {
 public:
  static constexpr int kNotReadyMs = 30000;
  static constexpr int kEndGraceMs = 5000;   // at the end of the program
  static constexpr int kTermGraceMs = 2000;  // between SIGTERM and SIGKILL

  // The not-ready time from TALEQUARRY_PRINTER_TIMEOUT (PrinterNotReadyMs).
  // Faults go to prompt; the waits go through watcher (nullptr: plain polls).
  explicit CommandPrinter(std::vector<std::string> words, DevicePrompt prompt = {},
                          DeviceWatcher* watcher = nullptr);
  CommandPrinter(std::vector<std::string> words, int not_ready_ms, DevicePrompt prompt = {},
                 DeviceWatcher* watcher = nullptr)
      : words_(std::move(words)),
        failed_run_(!words_.empty() && RunsSpooler(words_[0]) ? kSpoolerRefused : EIO),
        not_ready_ms_(not_ready_ms),
        faults_(std::move(prompt)),
        watcher_(watcher) {}
  ~CommandPrinter() override;
  CommandPrinter(const CommandPrinter&) = delete;
  CommandPrinter& operator=(const CommandPrinter&) = delete;

  Outcome Claim() override;
  Outcome Write(std::string_view bytes) override;
  Outcome Release() override;

 private:
  int Start();     // a new run of the command; 0 or errno
  int Started();   // Start, offering faults; 0 or the error as answered
  int HandOver();  // the job's bytes not yet sent; 0 or the error as answered
  // The fault for a run that has closed its input: EPIPE, or for lp that
  // ended in failure, failed_run_.
  int WhyInputClosed();
  // Lets the pipe drain, closes it and waits for the run to end: 0,
  // failed_run_ for a failed run (not yet offered), or kDeviceNotReady
  // answered with fail.
  int AwaitEnd();
  // One wait of at most cap_ms: 0, or kDeviceNotReady when the run has
  // stalled (DeviceNotReady) or has been stopped.
  int Step(bool writing, int cap_ms);
  // Offers the fault with what the run said; a run is not left behind
  // when the answer ends the program.
  PrinterFaults::Answer Ask(int error);
  void Resume();            // after retry on not ready: the run may go on, uncancelled
  void ReadOutput();        // keeps the first line, drops the rest
  void CheckRun();          // notes a stop or the end of the run
  bool WaitForEnd(int ms);  // true when the run ended within ms
  // Ends the run: end of input, then signals if it has not ended within
  // grace_ms. True when it had to be signalled.
  bool EndRun(int grace_ms);
  void ForgetRun();  // the pipes closed, the run no longer ours to watch
  std::string CommandText() const;

  std::vector<std::string> words_;
  // A run that ends in failure: EIO, or kSpoolerRefused for lp, whose words
  // say why.
  int failed_run_;
  int not_ready_ms_;
  pid_t child_ = -1;  // the run, also the leader of its process group
  bool ended_ = false;
  bool stopped_ = false;
  int status_ = 0;
  int fd_ = -1;       // the run's standard input
  int out_fd_ = -1;   // its output and errors
  std::string said_;  // the first line of that output
  bool said_whole_ = false;
  int64_t progress_ms_ = 0;  // when the run last took a byte

  bool claimed_ = false;
  int no_device_ = 0;
  // The whole job, so that a retry can give a new run all of it; sent_ is
  // what the current run has been given.
  std::string job_;
  size_t sent_ = 0;
  PrinterFaults faults_;
  DeviceWatcher* watcher_;
};

// The not-ready time: seconds from TALEQUARRY_PRINTER_TIMEOUT (1 to 3600)
// when set to such a number, else CommandPrinter::kNotReadyMs.
int PrinterNotReadyMs(const char* variable);
inline constexpr const char* kPrinterTimeoutVariable = "TALEQUARRY_PRINTER_TIMEOUT";

}  // namespace tq
