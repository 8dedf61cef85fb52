// A printer that appends each job to a file (a plain file, or a character
// device such as /dev/usb/lp0). The file is opened for each job and closed
// after it. The open never blocks: a FIFO, socket, directory or block
// device is refused at once, as is one of the files the printer must never
// write into; each refusal is offered to the device-error prompt.
#pragma once

#include <string>
#include <vector>

#include "platform/printer.h"
#include "platform/printer_faults.h"

namespace tq {

class FilePrinter : public Printer {
 public:
  explicit FilePrinter(std::string path, bool follow_links = true,
                       std::vector<std::string> never_into = {})
      : path_(std::move(path)), follow_links_(follow_links), never_into_(std::move(never_into)) {}
  ~FilePrinter() override;
  FilePrinter(const FilePrinter&) = delete;
  FilePrinter& operator=(const FilePrinter&) = delete;

  int Claim() override;
  int Write(std::string_view bytes) override;
  int Release() override;

 private:
  int HandOver();  // writes what is held; 0 or the error as answered
  int Open();      // the descriptor, or -1 with errno set

  std::string path_;
  bool follow_links_;
  std::vector<std::string> never_into_;
  int fd_ = -1;
  bool claimed_ = false;
  int no_device_ = 0;  // the open's error, as answered, when there is no file
  std::string held_;
  PrinterFaults faults_;
};

}  // namespace tq
