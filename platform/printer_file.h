// A printer that appends each job to a file (a plain file, or a device such
// as /dev/usb/lp0). The file is opened for each job and closed after it.
#pragma once

#include <string>

#include "platform/printer.h"
#include "platform/printer_faults.h"

namespace tq {

class FilePrinter : public Printer {
 public:
  explicit FilePrinter(std::string path) : path_(std::move(path)) {}
  ~FilePrinter() override;
  FilePrinter(const FilePrinter&) = delete;
  FilePrinter& operator=(const FilePrinter&) = delete;

  int Claim() override;
  int Write(std::string_view bytes) override;
  int Release() override;

 private:
  int HandOver();  // writes what is held; 0 or the error as answered

  std::string path_;
  int fd_ = -1;
  bool claimed_ = false;
  int no_device_ = 0;  // the open's error, as answered, when there is no file
  std::string held_;
  PrinterFaults faults_;
};

}  // namespace tq
