// A printer that appends each job to a file (a plain file, or a character
// device such as /dev/usb/lp0). The file is opened for each job and closed
// after it. The open never blocks: a FIFO, socket, directory or block
// device is refused at once, as is one of the files the printer must never
// write into, and a symbolic link is followed only to a device (a printer
// port under another name): a link to a plain file may have been left to
// lead the listing into someone else's file. Each refusal is offered to
// the device-error prompt.
//
// The program never blocks on the device: a printer that is off line, out
// of paper or holding its flow control takes no more bytes, and the
// printer then waits in steps through WaitOnDevice, with the terminal
// alive; after the not-ready time without a byte taken (a second, once
// Ctrl-Esc has asked the listing to end) the fault is offered as not ready
// (retry waits again, and drops the Ctrl-Esc).
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "printer/device_wait.h"
#include "printer/drivers/printer_faults.h"
#include "printer/printer.h"

namespace tq {

class FilePrinter : public Printer {
 public:
  // The not-ready time from TALEQUARRY_PRINTER_TIMEOUT (PrinterNotReadyMs).
  // Faults go to prompt; the waits go through watcher (nullptr: plain polls).
  explicit FilePrinter(std::string path, PrinterFence fence = {}, DevicePrompt prompt = {},
                       DeviceWatcher* watcher = nullptr);
  FilePrinter(std::string path, PrinterFence fence, int not_ready_ms, DevicePrompt prompt = {},
              DeviceWatcher* watcher = nullptr)
      : path_(std::move(path)),
        fence_(std::move(fence)),
        not_ready_ms_(not_ready_ms),
        faults_(std::move(prompt)),
        watcher_(watcher) {}
  ~FilePrinter() override;
  FilePrinter(const FilePrinter&) = delete;
  FilePrinter& operator=(const FilePrinter&) = delete;

  Outcome Claim() override;
  Outcome Write(std::string_view bytes) override;
  Outcome Release() override;

 private:
  int HandOver();  // writes what is held; 0 or the error as answered
  int Open();      // the descriptor, or -1 with errno set
  // Whether the file just opened (st: its status) is one the fence keeps
  // out.
  bool Fenced(const struct stat& st) const;

  std::string path_;
  PrinterFence fence_;
  int not_ready_ms_;
  int fd_ = -1;
  bool claimed_ = false;
  int no_device_ = 0;  // the open's error, as answered, when there is no file
  std::string held_;
  PrinterFaults faults_;
  DeviceWatcher* watcher_;
};

}  // namespace tq
