// A printer for page printers: each job is drawn as PDF pages (see
// pdf_pages.h) and the document is handed on when the job ends, either to
// a file or to a command (the spooler, which prints PDF on any queue).
// The file is replaced by each job: the document is written under a new
// name beside it, created exclusively, and renamed over it only once the
// whole document is on the disk, so a job that fails or is never finished
// leaves the file as it was and no part of a document anywhere. A job that
// prints no mark (the lone CR that wakes the printer) is no document: the
// file is not touched and the command not run.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "printer/drivers/printer_faults.h"
#include "printer/paper.h"
#include "printer/printer.h"

namespace tq {

class PdfPrinter : public Printer {
 public:
  // Without a paper, the system's paper when the first job is drawn.
  // Faults go to prompt. With a module path, the jobs are drawn with that
  // module file alone (RenderPdf).
  static std::unique_ptr<PdfPrinter> ToFile(std::string path, std::optional<PaperSize> paper,
                                            DevicePrompt prompt = {}, std::string module = {});
  // The command's waits go through watcher (nullptr: plain polls).
  static std::unique_ptr<PdfPrinter> ToCommand(std::vector<std::string> words,
                                               std::optional<PaperSize> paper,
                                               const DevicePrompt& prompt = {},
                                               DeviceWatcher* watcher = nullptr,
                                               std::string module = {});

  Outcome Claim() override;
  Outcome Write(std::string_view bytes) override;
  Outcome Release() override;

 private:
  PdfPrinter(std::string path, std::unique_ptr<Printer> command, std::optional<PaperSize> paper,
             DevicePrompt prompt, std::string module)
      : path_(std::move(path)),
        command_(std::move(command)),
        paper_(std::move(paper)),
        module_(std::move(module)),
        faults_(std::move(prompt)) {}
  int HandOver(std::string_view pdf);  // to the command; 0 or the first error

  std::string path_;                  // the file, when there is no command
  std::unique_ptr<Printer> command_;  // the command's own printer
  std::optional<PaperSize> paper_;
  std::string module_;  // the drawing module's file; empty: the usual places
  std::string job_;
  bool claimed_ = false;
  PrinterFaults faults_;
};

// Writes bytes as the new contents of path, through a temporary file in
// the same directory that is renamed over it. Faults go to the device-error
// prompt; 0, or the error the job failed with (path is then unchanged).
int ReplaceFile(const std::string& path, std::string_view bytes, PrinterFaults& faults);

}  // namespace tq
