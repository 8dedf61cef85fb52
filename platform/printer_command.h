// A printer that pipes each job into a new run of a command (the spooler,
// or a command given as "|command"). The command is started directly with
// its words as arguments, never through a shell; its standard output and
// error go to /dev/null so that nothing it says lands on the screen, and
// it runs in a process group of its own so that the terminal's interrupt
// does not reach it. A job succeeds when the command exits with status 0.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/printer.h"
#include "platform/printer_faults.h"

namespace tq {

class CommandPrinter : public Printer {
 public:
  explicit CommandPrinter(std::vector<std::string> words) : words_(std::move(words)) {}
  ~CommandPrinter() override;
  CommandPrinter(const CommandPrinter&) = delete;
  CommandPrinter& operator=(const CommandPrinter&) = delete;

  int Claim() override;
  int Write(std::string_view bytes) override;
  int Release() override;

 private:
  int Start();       // a new run of the command; 0 or errno
  int Started();     // Start, offering faults; 0 or the error as answered
  int HandOver();    // the job's bytes not yet sent; 0 or the error as answered
  int Finish();      // closes the pipe and waits: 0, or EIO for a failed run
  void Abandon();    // closes the pipe and waits, asking nothing

  std::vector<std::string> words_;
  pid_t child_ = -1;
  int fd_ = -1;
  bool claimed_ = false;
  int no_device_ = 0;
  // The whole job, so that a retry can give a new run all of it; sent_ is
  // what the current run has been given.
  std::string job_;
  size_t sent_ = 0;
  PrinterFaults faults_;
};

}  // namespace tq
