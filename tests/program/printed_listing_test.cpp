// "Print Bible TaleQuarry" on the real program: the exact bytes in the
// printer file, a screen that does not change while it prints, a menu that
// takes keys again afterwards; Ctrl-Esc during a listing through a slow
// command, with the keys typed meanwhile lost.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "tests/program/harness.h"
#include "tests/program/numbered_records.h"
#include "tests/program/screens.h"
#include "tests/report/listing_bytes.h"

namespace tq::e2e {
namespace {

using tq::testing::PagedListing;
using tq::testing::SameBytes;

// What a process has mapped: its /proc/PID/maps.
std::string MapsOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

StartOptions WithPrinter(const std::string& dest) {
  StartOptions o = AtMenuDate();
  o.args = {"--printer", dest};
  return o;
}

TEST(Listing, PrintsTheExactBytesAndLeavesTheScreenAsItWas) {
  Session s;
  // Record A runs over onto page 2; B holds code page 437 glyphs, a blank
  // line inside its memo and none after line 4.
  std::string source = FullRecords("A", 60);
  source += "@KEY B\nÉ░█ß²■ glyphs\n\n   \nfourth\n";
  ASSERT_TRUE(s.LoadData(source));
  s.WriteFile("out.prn", "before\n");
  ASSERT_TRUE(s.Start(WithPrinter(s.Path("out.prn").string())));
  ASSERT_TRUE(ExpectMenu(s, 1, kMenuDate));
  s.Press(Key::kDown);
  ASSERT_TRUE(ExpectMenu(s, 2, kMenuDate));
  ASSERT_TRUE(s.Settle());
  const std::string screen = s.Picture(kFullScreen, 0x07);

  s.Press(Key::kEnter);
  PagedListing listing;
  for (int k = 1; k <= 60; ++k) listing.Line(Numbered('A', k));
  listing.Cr().Line("\x90\xB0\xDB\xE1\xFD\xFE glyphs").Line("").Line("").Line("fourth").Cr().Cr();
  const std::string want = "before\n\r" + listing.Finished();
  EXPECT_TRUE(s.ExpectThat([&] { return s.ReadFile("out.prn").size() >= want.size(); },
                           "the whole listing in out.prn"));
  ASSERT_TRUE(s.Settle());
  EXPECT_TRUE(SameBytes(s.ReadFile("out.prn"), want));
  EXPECT_TRUE(s.CheckScreen(kFullScreen, 0x07, screen));

  // The menu takes keys again, with the highlight where it was.
  s.Press(Key::kUp);
  EXPECT_TRUE(ExpectMenu(s, 1, kMenuDate));
  s.Press(Key::kEsc);
  ASSERT_TRUE(s.WaitExit());
  EXPECT_EQ(s.exit_status(), 0);
}

// Pages of a PDF file as cairo writes them: one page object each.
size_t PdfPages(const std::string& pdf) {
  size_t pages = 0;
  for (size_t at = 0; (at = pdf.find("/Type /Page ", at)) != std::string::npos; ++at) ++pages;
  return pages;
}

TEST(Listing, PdfDestinationIsReplacedByPagesOnTheSystemsPaper) {
  Session s;
  ASSERT_TRUE(s.LoadData(FullRecords("A", 60)));  // two pages
  s.WriteFile("listing.pdf", "the last listing");
  StartOptions o = WithPrinter(s.Path("listing.pdf").string());
  o.env = {{"PAPERSIZE", "letter"}};
  ASSERT_TRUE(s.Start(o));
  ASSERT_TRUE(ExpectMenu(s, 1, kMenuDate));
  s.Press(Key::kDown);
  ASSERT_TRUE(ExpectMenu(s, 2, kMenuDate));
  s.Press(Key::kEnter);
  EXPECT_TRUE(s.ExpectThat([&] { return s.ReadFile("listing.pdf").ends_with("%%EOF\n"); },
                           "a whole PDF document in listing.pdf"));
  ASSERT_TRUE(s.Settle());
  const std::string pdf = s.ReadFile("listing.pdf");
  EXPECT_TRUE(pdf.starts_with("%PDF-"));
  EXPECT_EQ(PdfPages(pdf), 2u);
  EXPECT_NE(pdf.find("/MediaBox [ 0 0 612 792 ]"), std::string::npos);  // letter
  // Nothing else is left beside it: no temporary file, no file of the
  // wake-up job.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(s.dir())) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("BIBLE.")) {
      EXPECT_EQ(name, "listing.pdf");
    }
    ++files;
  }
  EXPECT_EQ(files, 4u);
  s.Press(Key::kEsc);
  ASSERT_TRUE(s.WaitExit());
  EXPECT_EQ(s.exit_status(), 0);
}

// The program draws PDF pages with a module it loads on the first job, not
// at start, on the system's paper, which libpaper looks up then: the
// document is there, and the program had neither cairo nor libpaper mapped
// before it printed.
TEST(Listing, PdfDestinationLoadsTheDrawingOnTheFirstJob) {
  Session s;
  ASSERT_TRUE(s.LoadData(FullRecords("A", 3)));
  ASSERT_TRUE(s.Start(WithPrinter(s.Path("out.pdf").string())));
  ASSERT_TRUE(ExpectMenu(s, 1, kMenuDate));
  const std::string at_start = MapsOf(s.pid());
  EXPECT_EQ(at_start.find("libcairo"), std::string::npos) << "cairo loaded at start";
  EXPECT_EQ(at_start.find("libpaper"), std::string::npos) << "libpaper loaded at start";
  s.Press(Key::kDown);
  ASSERT_TRUE(ExpectMenu(s, 2, kMenuDate));
  s.Press(Key::kEnter);
  EXPECT_TRUE(s.ExpectThat([&] { return s.ReadFile("out.pdf").rfind("%PDF-", 0) == 0; },
                           "a PDF document in out.pdf"));
  EXPECT_NE(MapsOf(s.pid()).find("libpaper"), std::string::npos) << "paper not looked up";
  ASSERT_TRUE(s.Settle());
  s.Press(Key::kEsc);
  ASSERT_TRUE(s.WaitExit());
  EXPECT_EQ(s.exit_status(), 0);
}

// A signal that ends the program while the PDF is half written (here held
// at the device-error box by the file size limit) removes the temporary
// beside the destination: only the old file stays.
TEST(Listing, SignalWhileThePdfIsWrittenLeavesNoTemporary) {
  for (const int signo : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signo);
    Session s;
    ASSERT_TRUE(s.LoadData(FullRecords("A", 3)));
    s.WriteFile("lim.pdf", "the last listing");
    StartOptions o = AtMenuDate();
    // A few blocks: the document (its font alone) does not fit.
    o.command = {"/bin/sh", "-c", "ulimit -f 4 && exec \"$0\" --printer lim.pdf",
                 Session::ProgramPath()};
    ASSERT_TRUE(s.Start(o));
    ASSERT_TRUE(ExpectMenu(s, 1, kMenuDate));
    s.Press(Key::kDown);
    ASSERT_TRUE(ExpectMenu(s, 2, kMenuDate));
    s.Press(Key::kEnter);
    const auto boxed = [&] {
      return s.RowText(11).find("Device error on PRINTER: File too large") != std::string::npos;
    };
    ASSERT_TRUE(s.ExpectThat(boxed, "the device-error box for the PDF file"));
    const auto temporaries = [&] {
      int found = 0;
      for (const std::string& name : s.Files()) found += name.starts_with(".lim.pdf.") ? 1 : 0;
      return found;
    };
    ASSERT_EQ(temporaries(), 1);  // what the box is about
    s.Signal(signo);
    ASSERT_TRUE(s.WaitExit());
    EXPECT_TRUE(s.killed_by_signal());
    EXPECT_EQ(s.exit_status(), 128 + signo);
    EXPECT_EQ(temporaries(), 0);
    EXPECT_EQ(s.ReadFile("lim.pdf"), "the last listing");
  }
}

// Starts the listing of 200 lines a record for each of `keys` through a
// command that takes 1 KiB every 5 ms, and waits until it is under way.
::testing::AssertionResult StartSlowListing(Session& s, std::string_view keys,
                                            const std::vector<std::string>& more_args = {}) {
  auto loaded = s.LoadData(FullRecords(keys, 200));
  if (!loaded) return loaded;
  StartOptions o = WithPrinter("|" TQ_SLOW_SINK " " + s.Path("out.prn").string() + " 1024 5");
  o.args.insert(o.args.end(), more_args.begin(), more_args.end());
  auto step = s.Start(o);
  if (step) step = ExpectMenu(s, 1, kMenuDate);
  if (!step) return step;
  s.Press(Key::kDown);
  step = ExpectMenu(s, 2, kMenuDate);
  if (step) step = s.Settle();
  if (!step) return step;
  s.Press(Key::kEnter);
  return s.ExpectThat([&] { return s.ReadFile("out.prn").size() > 2048; }, "the listing under way");
}

TEST(Listing, CtrlEscThroughASlowCommandFinishesThePage) {
  Session s;
  // The whole listing would take more than two seconds.
  const std::string keys = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  ASSERT_TRUE(StartSlowListing(s, keys));
  // "q" would move the highlight to Quit if it reached the menu.
  s.PressChar('q');
  s.Press(Key::kEsc, kCtrl);
  ASSERT_TRUE(ExpectMenu(s, 2, kMenuDate));
  ASSERT_TRUE(s.Settle());

  // The wake-up CR, then the listing up to the line after which Ctrl-Esc
  // was seen, its page finished with line feeds, footer and form feed.
  const std::string got = s.ReadFile("out.prn");
  size_t lines = 0;
  for (size_t at = 0; (at = got.find(" text of the line", at)) != std::string::npos; ++at) ++lines;
  ASSERT_GT(lines, 0u);
  ASSERT_LT(lines, keys.size() * 200);
  PagedListing want;
  for (size_t n = 0; n < lines; ++n) {
    if (n > 0 && n % 200 == 0) want.Cr();
    want.Line(Numbered(keys[n / 200], static_cast<int>(n % 200) + 1));
  }
  EXPECT_TRUE(SameBytes(got, std::string(1, '\r').append(want.Finished())));

  // The menu still answers; Esc ends the program.
  s.Press(Key::kUp);
  EXPECT_TRUE(ExpectMenu(s, 1, kMenuDate));
  s.Press(Key::kEsc);
  ASSERT_TRUE(s.WaitExit());
  EXPECT_EQ(s.exit_status(), 0);
}

// Clicks and wheel notches made while the listing prints are lost with the
// keys typed meanwhile: a click on "Quit" (row 16) and a notch of the wheel
// leave the program at the menu, its highlight where it was.
TEST(Listing, MouseDuringASlowListingIsLostLikeKeys) {
  Session s;
  ASSERT_TRUE(StartSlowListing(s, "ABCDEF", {"--mouse"}));
  s.SendBytes("\x1b[<0;40;16M\x1b[<0;40;16m");  // a click on "Quit"
  s.SendBytes("\x1b[<65;40;12M");               // the wheel, a notch down
  ASSERT_TRUE(s.Settle());
  EXPECT_FALSE(s.exited());
  EXPECT_TRUE(ExpectMenu(s, 2, kMenuDate));
  EXPECT_NE(s.ReadFile("out.prn").find("F200"), std::string::npos) << "the whole listing";
  s.Press(Key::kEsc);
  ASSERT_TRUE(s.WaitExit());
  EXPECT_EQ(s.exit_status(), 0);
}

}  // namespace
}  // namespace tq::e2e
