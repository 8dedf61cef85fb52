// RPT_E: the printed listing. Every record of BIBLE in key order, each as
// the lines of its memo, on numbered pages. It opens no window and writes
// nothing on the screen; Ctrl-Esc, looked for after every printed line,
// finishes the current page and returns. The record buffer is put back to
// the record that was current before.
//
// A Ctrl-Esc typed before the first look is kept for it. When the wake-up
// job could not be delivered and the user has asked to stop meanwhile, the
// listing is not started at all: its printer would only keep the user
// waiting again (a stalled command run a second time).
#include <cstdint>
#include <string_view>

#include "app/printer_watch.h"
#include "app/program.h"
#include "report/listing.h"
#include "report/report.h"
#include "screen/engine.h"
#include "store/myth_file.h"
#include "terminal/key_codes.h"

namespace tq {
namespace {

std::string_view Chars(std::span<uint8_t, kMemoLineWidth> line) {
  return {reinterpret_cast<const char*>(line.data()), line.size()};
}

bool IsBlankLine(std::span<uint8_t, kMemoLineWidth> line) {
  for (uint8_t c : line)
    if (c != ' ') return false;
  return true;
}

class Listing {
 public:
  explicit Listing(Program& p)
      : e_(p.engine),
        bible_(p.bible),
        printer_(p.printer),
        watch_(p.printer_watch),
        listing_(p.printer, kListing, p.line_number, p.page_number) {}

  void Run() {
    // The record current now is put back however the listing ends; the
    // buffer starts at the lowest fill so that the first read is the first
    // record in key order.
    done_ = false;
    saved_pointer_ = bible_.Pointer();
    bible_.Clear(Fill::kLowest);
    watch_.ForgetCancel();

    // One CR as a job of its own wakes the printer before the listing.
    Report wake(printer_, kPrinterWake);
    wake.Start();
    wake.Print(kWake);
    wake.Finish();
    if (wake.error_code() != 0 && CancelAsked()) {
      bible_.Get(saved_pointer_);
      return;
    }

    // From the first record in key order; page 1 gets its title even when
    // the file holds no record.
    bible_.SetToStartOfKey();
    GetNext();
    listing_.Start();

    // Each record as the lines of its memo, up to its last line that is not
    // blank; the keyboard is looked at after every printed line.
    for (;;) {
      e_.TestBreak();
      if (done_) break;
      listing_.Print(kFirstLine, Chars(bible_.line(1)));
      if (CheckKeyboard()) return;
      const int last_line = LastLine();
      for (int line_index = 2;; ++line_index) {
        e_.TestBreak();
        if (line_index > last_line) break;
        const std::string_view print_line = Chars(bible_.line(line_index));
        listing_.Print(kNextLine, print_line);
        if (CheckKeyboard()) return;
      }
      if (CheckKeyboard()) return;
      listing_.Print(kRecordEnd);
      GetNext();
    }

    // The end of the listing finishes the last page with its footer; then
    // the record that was current comes back.
    listing_.Print(kListingEnd);
    if (CheckKeyboard()) return;
    listing_.Finish();
    bible_.Get(saved_pointer_);
  }

 private:
  // Get the next record: the end-of-file test looks ahead, so the last
  // record is read and printed before DONE is set.
  void GetNext() {
    e_.TestBreak();
    if (bible_.Eof()) {
      done_ = true;
    } else {
      bible_.Next();
    }
  }

  // LAST_LINE: the last line from 200 down to 2 that is not all blanks; 1
  // when lines 2 to 200 are all blank.
  int LastLine() {
    for (int k = kMemoLines; k >= 2; --k) {
      e_.TestBreak();
      if (!IsBlankLine(bible_.line(k))) return k;
    }
    return 1;
  }

  // Check the keyboard: Ctrl-Esc finishes the listing (the current page
  // gets its footer) and puts the record buffer back. True when the listing
  // was cancelled.
  bool CheckKeyboard() {
    if (!CancelAsked()) return false;
    listing_.Finish();
    bible_.Get(saved_pointer_);
    return true;
  }

  // Every waiting key (and mouse report) is read up to a Ctrl-Esc; other
  // keys are lost. True for a Ctrl-Esc, also one typed while the printer
  // kept the program waiting.
  bool CancelAsked() {
    for (;;) {
      e_.TestBreak();
      if (watch_.TakeCancel()) return true;
      if (!e_.KeyWaiting()) return false;
      const int key = e_.ReadWaiting();
      e_.TestBreak();
      if (key == key::kCtrlEsc) return true;
    }
  }

  Engine& e_;
  MythFile& bible_;
  Printer& printer_;
  PrinterWatch& watch_;
  // The pages, numbered through the program's line and page counters.
  Report listing_;
  // Set when GetNext found no record left to read.
  bool done_ = false;
  // The record current before the listing, put back when it ends.
  uint32_t saved_pointer_ = 0;
};

}  // namespace

void RPT_E(Program& p) { Listing(p).Run(); }

}  // namespace tq
