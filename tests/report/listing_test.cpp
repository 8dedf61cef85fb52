// RPT_E on the in-memory console with a myth file in a temporary directory
// and a printer that records its jobs: the exact bytes of the listing,
// Ctrl-Esc and other keys while it prints, the break key, the record buffer
// afterwards, and the line and page counters.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/printer_watch.h"
#include "app/program.h"
#include "files/device_error.h"
#include "files/file_io.h"
#include "listing_bytes.h"
#include "pdf_check.h"
#include "printer/drivers/pdf_pages.h"
#include "printer/paper.h"
#include "screen/engine.h"
#include "store/file_set.h"
#include "store/myth_file.h"
#include "terminal/break_flag.h"
#include "terminal/key_codes.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_console.h"
#include "tests/fakes/recording_printer.h"
#include "tests/temp_dir.h"

namespace tq {
namespace {

using testing::FootBytes;
using testing::kTitleBytes;
using testing::LineBytes;
using testing::PagedListing;

constexpr const char* kOwner = "TEST";

// A record whose memo is blank apart from the given lines.
LoadRecord Record(char key, const std::vector<std::pair<int, std::string>>& lines) {
  LoadRecord r{static_cast<uint8_t>(key), {}};
  r.memo.fill(' ');
  for (const auto& [k, text] : lines)
    std::copy_n(text.begin(), std::min<size_t>(text.size(), kMemoLineWidth),
                r.memo.begin() + (k - 1) * kMemoLineWidth);
  return r;
}

// The text of line k of a full record.
std::string Text(char key, int k) {
  char text[32];
  std::snprintf(text, sizeof text, "%c%03d text of the line", key, k);
  return text;
}

// Every one of the 200 lines carries the record's key and the line number.
LoadRecord FullRecord(char key) {
  std::vector<std::pair<int, std::string>> lines;
  for (int k = 1; k <= kMemoLines; ++k) lines.push_back({k, Text(key, k)});
  return Record(key, lines);
}

class Listing : public ::testing::Test {
 protected:
  void Load(const std::vector<LoadRecord>& records) {
    ASSERT_TRUE(WriteNewFileSet(fs_, dir_.path(), kOwner, records, false).ok());
    bible_.Open();
    ASSERT_EQ(bible_.ErrorCode(), 0);
  }
  void TearDown() override { TakeBreak(); }

  // The two jobs a listing sends: the lone CR that wakes the printer, then
  // the listing itself.
  void ExpectJobs(const std::string& listing) {
    ASSERT_EQ(printer_.jobs.size(), 2u);
    EXPECT_EQ(printer_.jobs[0], "\r");
    EXPECT_TRUE(testing::SameBytes(printer_.jobs[1], listing));
    EXPECT_FALSE(printer_.claimed());
    EXPECT_EQ(printer_.unclaimed_writes, 0);
  }

  PosixFileSystem fs_;
  testing::TempDir dir_;
  FakeConsole console_;
  Engine engine_{console_, "test"};
  MythFile bible_{fs_, dir_.path(), kOwner};
  testing::RecordingPrinter printer_;
  FakeClock clock_;
  PrinterWatch watch_{engine_, console_};
  Program program_{engine_, bible_, printer_, clock_, watch_};
};

TEST_F(Listing, ExactBytes) {
  const std::string blank;
  struct Case {
    const char* name;
    std::vector<LoadRecord> records;
    std::string listing;
    int pages;
  };
  std::vector<Case> cases;
  cases.push_back({"empty file", {}, kTitleBytes + "\r" + FootBytes(1, 55), 1});
  cases.push_back({"only line 1",
                   {Record('A', {{1, "Line one"}})},
                   kTitleBytes + LineBytes("Line one") + "\r" + "\r" + FootBytes(1, 54),
                   1});
  {
    // 200 lines, blank ones included: 55 on pages 1-3, 35 on page 4.
    std::string listing;
    for (int page = 1; page <= 3; ++page) {
      listing += kTitleBytes;
      for (int i = 0; i < 55; ++i) listing += LineBytes(blank);
      listing += FootBytes(page, 0);
    }
    listing += kTitleBytes;
    for (int i = 0; i < 34; ++i) listing += LineBytes(blank);
    listing += LineBytes("The end") + "\r" + "\r" + FootBytes(4, 20);
    cases.push_back({"only line 200", {Record('A', {{200, "The end"}})}, listing, 4});
  }
  {
    // Loaded out of key order. The record end after the 55th body line
    // stays on page 1; the footer follows its CR with no line feeds.
    std::string listing = kTitleBytes + LineBytes("A1");
    for (int i = 2; i <= 54; ++i) listing += LineBytes(blank);
    listing += LineBytes("A55") + "\r" + FootBytes(1, 0) + kTitleBytes + LineBytes("B1") + "\r" +
               "\r" + FootBytes(2, 54);
    cases.push_back({"two records meet across the page break",
                     {Record('B', {{1, "B1"}}), Record('A', {{1, "A1"}, {55, "A55"}})},
                     listing,
                     2});
  }
  cases.push_back({"blank lines inside the memo",
                   {Record('M', {{1, "first"}, {3, std::string(76, ' ')}, {4, "fourth"}})},
                   kTitleBytes + LineBytes("first") + LineBytes(blank) + LineBytes(blank) +
                       LineBytes("fourth") + "\r\r" + FootBytes(1, 51),
                   1});
  {
    const std::string high = "\x80\x9B\xAE\xB0\xC9\xCD\xDB\xE1\xE3\xF8\xFD\xFE\xFF";
    std::string full(76, '\xDB');
    cases.push_back(
        {"code page 437 characters above 127",
         {Record('\x8E', {{1, high}, {2, full}})},
         kTitleBytes + LineBytes(high) + "  " + full + "\r\n\r" + "\r\r" + FootBytes(1, 53),
         1});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    PosixFileSystem fs;
    MythFile bible(fs, dir.path(), kOwner);
    ASSERT_TRUE(WriteNewFileSet(fs, dir.path(), kOwner, c.records, false).ok());
    bible.Open();
    ASSERT_EQ(bible.ErrorCode(), 0);
    testing::RecordingPrinter printer;
    PrinterWatch watch{engine_, console_};
    Program p{engine_, bible, printer, clock_, watch};
    RPT_E(p);
    ASSERT_EQ(printer.jobs.size(), 2u);
    EXPECT_EQ(printer.jobs[0], "\r");
    EXPECT_TRUE(testing::SameBytes(printer.jobs[1], c.listing));
    testing::ExpectPrintsAsPdf(printer.jobs[1]);
    // The counters keep their last values: the page's last line is 59.
    EXPECT_EQ(p.page_number, c.pages);
    EXPECT_EQ(p.line_number, 60);
  }
}

TEST_F(Listing, LongListingNumbersItsPagesInThreeColumns) {
  std::string keys = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01";
  std::vector<LoadRecord> records;
  for (char key : keys) records.push_back(FullRecord(key));
  std::sort(keys.begin(), keys.end());  // printed in key order: 0, 1, A ...
  PagedListing want;
  for (char key : keys) {
    for (int k = 1; k <= kMemoLines; ++k) want.Line(Text(key, k));
    want.Cr();
  }
  want.Cr();
  Load(records);
  RPT_E(program_);
  ASSERT_EQ(want.pages(), 102);
  ExpectJobs(want.Finished());
  testing::ExpectPrintsAsPdf(printer_.jobs[1]);
  EXPECT_NE(printer_.jobs[1].find("PAGE   9\r"), std::string::npos);
  EXPECT_NE(printer_.jobs[1].find("PAGE  10\r"), std::string::npos);
  EXPECT_NE(printer_.jobs[1].find("PAGE 102\r"), std::string::npos);
}

TEST_F(Listing, CtrlEscFinishesThePageAndPutsTheBufferBack) {
  Load({FullRecord('A'), FullRecord('B'), FullRecord('C')});
  bible_.SetToStartOfKey();
  bible_.Next();
  bible_.Next();  // B is the current record
  const uint32_t current = bible_.Pointer();
  // Typed while line 100 of A is printing.
  printer_.after_write = [&](std::string_view bytes) {
    if (bytes == LineBytes(Text('A', 100))) console_.Type(key::kCtrlEsc);
  };
  RPT_E(program_);

  PagedListing want;
  for (int k = 1; k <= 100; ++k) want.Line(Text('A', k));
  ExpectJobs(want.Finished());                   // page 2 to its foot: 45 lines, 10 line feeds
  testing::ExpectPrintsAsPdf(printer_.jobs[1]);  // two pages, the second finished
  EXPECT_TRUE(printer_.jobs[1].ends_with(FootBytes(2, 10)));
  EXPECT_EQ(console_.keys_left(), 0u);
  EXPECT_EQ(bible_.Pointer(), current);
  EXPECT_EQ(bible_.initial(), 'B');
  EXPECT_EQ(std::string(bible_.line(200).begin(), bible_.line(200).begin() + 4), "B200");
}

// A Ctrl-Esc typed before the listing's first look, while the wake-up job
// waited on the printer (the watch kept it) or ahead into the keyboard: with
// the wake-up job delivered, the listing ends at its first look with page 1
// finished; with the wake-up job failed, the listing is not started. A
// failed wake-up job alone does not keep the listing from printing.
TEST_F(Listing, CtrlEscBeforeTheFirstLook) {
  enum class Typed { kNothing, kDuringTheWait, kAhead };
  struct Case {
    const char* what;
    Typed typed;
    int wake_result;
    size_t jobs;
  } cases[] = {
      {"during the wait, delivered", Typed::kDuringTheWait, 0, 2},
      {"ahead, delivered", Typed::kAhead, 0, 2},
      {"during the wait, not ready", Typed::kDuringTheWait, kDeviceNotReady, 1},
      {"ahead, failed", Typed::kAhead, EIO, 1},
      {"none, failed", Typed::kNothing, kDeviceNotReady, 2},
  };
  Load({FullRecord('A'), FullRecord('B')});
  PagedListing first;
  first.Line(Text('A', 1));
  PagedListing whole;
  for (char key : {'A', 'B'}) {
    for (int k = 1; k <= kMemoLines; ++k) whole.Line(Text(key, k));
    whole.Cr();
  }
  whole.Cr();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::RecordingPrinter printer;
    Program p{engine_, bible_, printer, clock_, watch_};
    bible_.SetToStartOfKey();
    bible_.Next();
    const uint32_t current = bible_.Pointer();
    if (c.typed == Typed::kAhead) console_.Type({'x', key::kCtrlEsc});
    printer.release = [&, released = 0]() mutable {
      if (released++ > 0) return 0;
      if (c.typed == Typed::kDuringTheWait) {
        console_.Type(key::kCtrlEsc);
        watch_.Wait({}, 0);
      }
      return c.wake_result;
    };
    RPT_E(p);
    ASSERT_EQ(printer.jobs.size(), c.jobs);
    EXPECT_EQ(printer.jobs[0], "\r");
    if (c.jobs == 2) {
      const std::string want = c.typed == Typed::kNothing ? whole.Finished() : first.Finished();
      EXPECT_TRUE(testing::SameBytes(printer.jobs[1], want));
    }
    EXPECT_FALSE(printer.claimed());
    EXPECT_EQ(console_.keys_left(), 0u);
    EXPECT_FALSE(watch_.TakeCancel());
    EXPECT_EQ(bible_.Pointer(), current);
    EXPECT_EQ(bible_.initial(), 'A');
  }
}

#ifdef TQ_PDF_TOOLS
TEST_F(Listing, PdfPageShowsTheBoxOfARecordsText) {
  // A double-line box three lines high and six columns wide.
  Load({Record(
      'B',
      {{1, "\xC9\xCD\xCD\xCD\xCD\xBB"}, {2, "\xBA    \xBA"}, {3, "\xC8\xCD\xCD\xCD\xCD\xBC"}})});
  RPT_E(program_);
  ASSERT_EQ(printer_.jobs.size(), 2u);
  const PdfPages doc = RenderPdf(printer_.jobs[1], *PaperNamed("a4"));
  ASSERT_EQ(doc.pages, 1);
  const std::string pdf = dir_ / "box.pdf";
  testing::WriteFile(pdf, doc.pdf);
  const testing::RenderedPage page(pdf, 1, 3);
  ASSERT_TRUE(page.ok());

  // Memo line k is printed on line k + 2 of the sheet, its column i in
  // column i + 2 (all from 0 here).
  const auto x = [&](int column, double at) {
    return kPdfMargin + (column + at) * doc.column_pitch;
  };
  const auto y = [&](int line, double at) { return kPdfMargin + (line + at) * doc.line_pitch; };
  // Inked points along a line across the cell, at `at` (0..1) of its height
  // or width, sampled every pixel.
  const double step = 1.0 / page.scale();
  const auto across = [&](int line, int column, double at) {
    int inked = 0, runs = 0;
    bool was = false;
    for (double px = x(column, 0); px < x(column, 1); px += step) {
      const bool dark = page.Dark(px, y(line, at));
      inked += dark;
      runs += dark && !was;
      was = dark;
    }
    return std::pair{inked, runs};
  };
  const auto down = [&](int line, int column, double at) {
    int inked = 0, runs = 0;
    bool was = false;
    for (double py = y(line, 0); py < y(line, 1); py += step) {
      const bool dark = page.Dark(x(column, at), py);
      inked += dark;
      runs += dark && !was;
      was = dark;
    }
    return std::pair{inked, runs};
  };
  const int cell_width = static_cast<int>(doc.column_pitch * page.scale());
  const int cell_height = static_cast<int>(doc.line_pitch * page.scale());

  // The top edge (0xCD): two strokes down the middle of the cell, each
  // running through the whole width so that the cells join.
  for (int column = 3; column <= 6; ++column) {
    SCOPED_TRACE(column);
    EXPECT_EQ(down(2, column, 0.5).second, 2);
    EXPECT_EQ(across(2, column, 0.1).first, 0);  // nothing at the top
    int joined = 0;
    for (double at = 0.3; at <= 0.7; at += 0.02)
      joined += across(2, column, at).first >= cell_width - 1;
    EXPECT_GE(joined, 2);
  }
  // The sides (0xBA): two strokes across, each down the whole height.
  for (int column : {2, 7}) {
    SCOPED_TRACE(column);
    EXPECT_EQ(across(3, column, 0.5).second, 2);
    int joined = 0;
    for (double at = 0.2; at <= 0.8; at += 0.02)
      joined += down(3, column, at).first >= cell_height - 1;
    EXPECT_GE(joined, 2);
  }
  // Inside the box the paper is white.
  for (int column = 3; column <= 6; ++column)
    for (double at = 0.05; at < 1; at += 0.1) EXPECT_EQ(across(3, column, at).first, 0);
  // The corner (0xC9) opens to the right and down, not up or left.
  EXPECT_EQ(across(2, 2, 0.05).first, 0);
  EXPECT_EQ(down(2, 2, 0.05).first, 0);
  EXPECT_GT(down(2, 2, 0.95).first, 0);
  EXPECT_GT(across(2, 2, 0.95).first, 0);
}
#endif

TEST_F(Listing, OtherKeysAreReadAndLost) {
  Load({FullRecord('A'), FullRecord('B')});
  int writes = 0;
  printer_.after_write = [&](std::string_view) {
    if (++writes % 97 == 0) console_.Type({'x', key::kEsc, key::kEnter, key::kF1, key::kCtrlEnter});
  };
  RPT_E(program_);
  PagedListing want;
  for (char key : {'A', 'B'}) {
    for (int k = 1; k <= kMemoLines; ++k) want.Line(Text(key, k));
    want.Cr();
  }
  ExpectJobs(want.Cr().Finished());
  // Nothing is left for the menu.
  EXPECT_EQ(console_.keys_left(), 0u);
  EXPECT_FALSE(engine_.KeyWaiting());
}

TEST_F(Listing, RecordBufferAfterTheListing) {
  // No current record before: the buffer keeps the last record read.
  Load({Record('A', {{1, "first"}}), Record('Z', {{1, "last"}})});
  RPT_E(program_);
  EXPECT_EQ(bible_.initial(), 'Z');
  EXPECT_EQ(std::string(bible_.line(1).begin(), bible_.line(1).begin() + 4), "last");

  // Read by number afterwards: the one current before.
  bible_.SetToStartOfKey();
  bible_.Next();
  const uint32_t a = bible_.Pointer();
  RPT_E(program_);
  EXPECT_EQ(bible_.Pointer(), a);
  EXPECT_EQ(bible_.initial(), 'A');
  EXPECT_EQ(std::string(bible_.line(1).begin(), bible_.line(1).begin() + 5), "first");
}

TEST_F(Listing, EmptyFileLeavesTheBufferAtTheLowestFill) {
  Load({});
  RPT_E(program_);
  EXPECT_EQ(bible_.initial(), 0);
  EXPECT_TRUE(
      std::all_of(bible_.memo().begin(), bible_.memo().end(), [](uint8_t c) { return c == 0; }));
}

TEST_F(Listing, BreakKeyStopsAndEnterGoesOnWhereItStopped) {
  Load({Record('A', {{1, "one"}, {2, "two"}, {3, "three"}})});
  const CellGrid before = console_.cells();
  printer_.after_write = [&](std::string_view bytes) {
    if (bytes == LineBytes("two")) {
      RaiseBreak();
      console_.Type(key::kEnter);  // answers the program-stop box
    }
  };
  RPT_E(program_);
  ExpectJobs(kTitleBytes + LineBytes("one") + LineBytes("two") + LineBytes("three") + "\r\r" +
             FootBytes(1, 52));
  EXPECT_FALSE(BreakRaised());
  EXPECT_EQ(console_.keys_left(), 0u);
  EXPECT_EQ(console_.cells(), before);  // the box has gone again
}

TEST_F(Listing, WritesNothingOnTheScreen) {
  Load({FullRecord('A')});
  console_.At(3, 4) = Cell{'M', 0x1E};
  const CellGrid before = console_.cells();
  RPT_E(program_);
  EXPECT_EQ(console_.cells(), before);
  EXPECT_EQ(console_.beeps().size(), 0u);
}

TEST_F(Listing, RefusedSectionIsLostAndNotCounted) {
  Load({Record('A', {{1, "one"}, {2, "two"}, {3, "three"}})});
  printer_.refuse = [](std::string_view bytes) { return bytes == LineBytes("two"); };
  RPT_E(program_);
  // The footer still lands at the foot: one line feed more.
  ExpectJobs(kTitleBytes + LineBytes("one") + LineBytes("three") + "\r\r" + FootBytes(1, 53));
  EXPECT_EQ(program_.line_number, 60);
}

// The footer's two writes, the CR with the feeds down to the foot and the
// footer itself: one the device refuses is lost and its lines are not
// counted (three body lines: 52 feeds, then the footer's 2 lines to 60).
TEST_F(Listing, RefusedFooterWritesAreLostAndNotCounted) {
  const std::string feeds = "\r" + std::string(52, '\n');
  const std::string footer = FootBytes(1, 0).substr(1);
  struct Case {
    const char* name;
    std::string refused;
    std::string foot;  // what reaches the page of the footer's bytes
    int line_number;
  };
  const Case cases[] = {
      {"feeds refused", feeds, footer, 60 - 52},
      {"footer refused", footer, feeds, 60 - 2},
  };
  Load({Record('A', {{1, "one"}, {2, "two"}, {3, "three"}})});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    printer_.jobs.clear();
    printer_.refuse = [&c](std::string_view bytes) { return bytes == c.refused; };
    RPT_E(program_);
    // The record's end and the listing's end, a CR each, before the foot.
    ExpectJobs(kTitleBytes + LineBytes("one") + LineBytes("two") + LineBytes("three") + "\r\r" +
               c.foot);
    EXPECT_EQ(program_.line_number, c.line_number);
  }
}

}  // namespace
}  // namespace tq
