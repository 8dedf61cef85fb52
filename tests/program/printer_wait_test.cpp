// The program while a printer command keeps it waiting, on the real program
// with a test printer that stalls, stops itself, exits early or reads
// slowly: the break key, Ctrl-Esc and other keys still work, a stalled or
// stopped command is reported as not ready with what it said, no printer
// process is left behind; keys typed ahead or in the tail of a listing are
// read by the listing; the menu shows no highlight while it prints; the
// break key ends the fatal report's wait.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "tests/program/harness.h"
#include "tests/program/numbered_records.h"
#include "tests/program/screens.h"
#include "tests/report/listing_bytes.h"

namespace tq::e2e {
namespace {

using tq::testing::PagedListing;
using tq::testing::SameBytes;

// The whole listing of FullRecords after the wake-up CR.
std::string WholeListing(std::string_view keys, int lines) {
  PagedListing listing;
  for (char key : keys) {
    for (int k = 1; k <= lines; ++k) listing.Line(Numbered(key, k));
    listing.Cr();
  }
  listing.Cr();
  return "\r" + listing.Finished();
}

constexpr std::string_view kMany = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";  // 26 x 200 lines: 420 KB

StartOptions Printing(const std::string& command_words, const char* timeout_s = nullptr) {
  StartOptions o = AtMenuDate();
  o.args = {"--printer", "|" TQ_TEST_PRINTER " " + command_words};
  if (timeout_s != nullptr) o.env.push_back({"TALEQUARRY_PRINTER_TIMEOUT", timeout_s});
  return o;
}

// The device-error prompt: row 11 names the fault; row 12 is what the
// command said, when it said something.
::testing::AssertionResult ExpectPrompt(Session& s, std::string_view fault, std::string_view said) {
  return s.ExpectThat(
      [&] {
        return s.RowText(11).find("Device error on PRINTER: " + std::string(fault)) !=
                   std::string::npos &&
               s.RowText(12).find(said) != std::string::npos &&
               s.RowText(said.empty() ? 13 : 14)
                       .find("R Retry   I Ignore   F Fail   E End program") != std::string::npos;
      },
      "the device-error prompt for " + std::string(fault));
}

// The process id of the test printer that has stalled, once it has.
pid_t StalledPid(Session& s) {
  if (!s.ExpectThat([&] { return !s.ReadFile("out.stalled").empty(); }, "the printer stalled"))
    return -1;
  return static_cast<pid_t>(std::atol(s.ReadFile("out.stalled").c_str()));
}

// Gone: no such process, or one that has died and waits to be reaped by
// whoever inherited it.
bool Gone(pid_t pid) {
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  const std::string stat = [&] {
    std::string line;
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (f == nullptr) return line;
    char buf[512];
    if (std::fgets(buf, sizeof buf, f) != nullptr) line = buf;
    std::fclose(f);
    return line;
  }();
  const size_t paren = stat.rfind(')');
  return paren == std::string::npos || (paren + 2 < stat.size() && stat[paren + 2] == 'Z');
}

TEST(PrinterWait, StalledCommandLeavesKeysAliveAndIsNotReady) {
  Session s;
  ASSERT_TRUE(s.LoadData(FullRecords(kMany, 200)));
  ASSERT_TRUE(s.Start(Printing(s.Path("out").string() + " stall 2", "2")));
  ChoosePrint(s);
  const pid_t pid = StalledPid(s);
  ASSERT_GT(pid, 0);
  // The command has no terminal to read a password from.
  EXPECT_EQ(s.ReadFile("out.tty"), "none");

  // "q" would move the menu's highlight to Quit if it reached the menu.
  s.PressChar('q');
  s.PressChar('c', kCtrl);
  ASSERT_TRUE(ExpectStopBox(s, "Ctrl-Break"));
  s.Press(Key::kEnter);
  ASSERT_TRUE(s.ExpectThat([&] { return HighlightedItem(s) == 0; }, "the box gone, no highlight"));

  // Two seconds without a byte taken: not ready, with what it said.
  ASSERT_TRUE(ExpectPrompt(s, "not ready", "test printer: stalled"));
  s.PressChar('f');
  ASSERT_TRUE(ExpectMenu(s, 2, kMenuDate));
  ASSERT_TRUE(s.Settle());
  EXPECT_TRUE(Gone(pid)) << "the failed job's command was ended";

  s.Press(Key::kUp);
  EXPECT_TRUE(ExpectMenu(s, 1, kMenuDate));
  s.Press(Key::kEsc);
  ASSERT_TRUE(s.WaitExit());
  EXPECT_EQ(s.exit_status(), 0);
}

TEST(PrinterWait, StoppedCommandIsNotReadyAndRetryGoesOn) {
  Session s;
  ASSERT_TRUE(s.LoadData(FullRecords("AB", 60)));
  // The default not-ready time (30 s) is far off: the stop itself is seen.
  ASSERT_TRUE(s.Start(Printing(s.Path("out").string() + " stop 100")));
  ChoosePrint(s);
  // The wake-up job reads a lone CR and ends before it would stop.
  ASSERT_TRUE(ExpectPrompt(s, "not ready", ""));
  s.PressChar('r');
  const std::string want = WholeListing("AB", 60);
  ASSERT_TRUE(s.ExpectThat([&] { return s.ReadFile("out").size() >= want.size(); },
                           "the whole listing after the retry"));
  ASSERT_TRUE(ExpectMenu(s, 2, kMenuDate));
  ASSERT_TRUE(s.Settle());
  EXPECT_TRUE(SameBytes(s.ReadFile("out"), want));
  s.Press(Key::kEsc);
  ASSERT_TRUE(s.WaitExit());
}

TEST(PrinterWait, CommandThatExitsEarlyShowsItsFirstLine) {
  Session s;
  ASSERT_TRUE(s.LoadData(FullRecords("AB", 60)));
  ASSERT_TRUE(s.Start(Printing(s.Path("out").string() + " exit 10")));
  ChoosePrint(s);
  // The wake-up job and the listing each meet a command that gives up:
  // both are failed, and the menu is back.
  for (int job = 0; job < 2; ++job) {
    ASSERT_TRUE(ExpectPrompt(s, "", "test printer: out of paper")) << "job " << job;
    EXPECT_EQ(s.RowText(12).find("second line"), std::string::npos);
    s.PressChar('f');
    ASSERT_TRUE(
        s.ExpectThat([&] { return s.RowText(11).find("Device error") == std::string::npos; },
                     "the prompt gone"));
  }
  ASSERT_TRUE(ExpectMenu(s, 2, kMenuDate));
  s.Press(Key::kEsc);
  ASSERT_TRUE(s.WaitExit());
  EXPECT_EQ(s.exit_status(), 0);
}

TEST(PrinterWait, NoPrinterProcessOutlivesTheProgram) {
  {
    SCOPED_TRACE("SIGTERM ends the program and its command");
    Session s;
    ASSERT_TRUE(s.LoadData(FullRecords(kMany, 200)));
    ASSERT_TRUE(s.Start(Printing(s.Path("out").string() + " stall 2")));
    ChoosePrint(s);
    const pid_t pid = StalledPid(s);
    ASSERT_GT(pid, 0);
    s.Signal(SIGTERM);
    ASSERT_TRUE(s.WaitExit());
    EXPECT_TRUE(s.killed_by_signal());
    EXPECT_TRUE(s.ExpectThat([&] { return Gone(pid); }, "the command ended"));
  }
  {
    SCOPED_TRACE("quitting from the stop box: a bounded wait, then SIGTERM");
    // The command neither reads nor ends: five seconds, then the signal.
    ::setenv("TQ_E2E_TIMEOUT_MS", "15000", 1);
    Session s;
    ASSERT_TRUE(s.LoadData(FullRecords(kMany, 200)));
    StartOptions o = Printing(s.Path("out").string() + " stall 2");
    o.stderr_pipe = true;
    ASSERT_TRUE(s.Start(o));
    ChoosePrint(s);
    const pid_t pid = StalledPid(s);
    ASSERT_GT(pid, 0);
    s.PressChar('c', kCtrl);
    ASSERT_TRUE(ExpectStopBox(s, "Ctrl-Break"));
    s.Press(Key::kEsc);
    ASSERT_TRUE(s.WaitExit());
    ::unsetenv("TQ_E2E_TIMEOUT_MS");
    EXPECT_EQ(s.exit_status(), 0);
    EXPECT_TRUE(Gone(pid));
    EXPECT_NE(s.captured_stderr().find("did not end and was stopped"), std::string::npos)
        << s.captured_stderr();
  }
}

TEST(PrinterWait, KeysInTheTailOfAListingAreReadAndLost) {
  Session s;
  // About 50 KB: all of it fits in the pipe, so the program has handed
  // over the whole listing and waits for the command to take it.
  ASSERT_TRUE(s.LoadData(FullRecords("ABC", 200)));
  ASSERT_TRUE(s.Start(Printing(s.Path("out").string() + " slow 2048 40")));
  ChoosePrint(s);
  ASSERT_TRUE(s.ExpectThat([&] { return s.ReadFile("out").size() > 4096; }, "printing"));
  // Ctrl-Esc cannot recall what was handed over; q Enter would quit.
  s.Press(Key::kEsc, kCtrl);
  s.PressChar('q');
  s.Press(Key::kEnter);
  const std::string want = WholeListing("ABC", 200);
  ASSERT_TRUE(
      s.ExpectThat([&] { return s.ReadFile("out").size() >= want.size(); }, "the whole listing"));
  ASSERT_TRUE(s.Settle());
  EXPECT_TRUE(SameBytes(s.ReadFile("out"), want));
  EXPECT_FALSE(s.exited());
  EXPECT_TRUE(ExpectMenu(s, 2, kMenuDate));
  s.Press(Key::kEsc);
  ASSERT_TRUE(s.WaitExit());
}

TEST(PrinterWait, EscTypedAheadIsReadByTheListing) {
  struct Case {
    const char* what;
    const char* after;
    bool cancelled;
  } cases[] = {{"Esc: read and lost", "\x1b", false},
               {"Alt-Esc: Ctrl-Esc, the listing ends after its page", "\x1b\x1b", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    ASSERT_TRUE(s.LoadData(FullRecords("AB", 60)));
    StartOptions o = AtMenuDate();
    o.args = {"--printer", s.Path("out.prn").string()};
    ASSERT_TRUE(s.Start(o));
    ASSERT_TRUE(ExpectMenu(s, 1, kMenuDate));
    ASSERT_TRUE(s.Settle());
    // P moves the highlight to Print, Enter chooses it: all in one packet.
    s.SendBytes(std::string("p\r") + c.after);
    ASSERT_TRUE(s.ExpectThat([&] { return s.ReadFile("out.prn").size() > 100; }, "printed"));
    ASSERT_TRUE(s.Settle());
    EXPECT_FALSE(s.exited()) << "the menu got the Esc";
    const std::string got = s.ReadFile("out.prn");
    if (c.cancelled) {
      PagedListing first;
      first.Line(Numbered('A', 1));
      EXPECT_TRUE(SameBytes(got, "\r" + first.Finished()));
    } else {
      EXPECT_TRUE(SameBytes(got, WholeListing("AB", 60)));
    }
    EXPECT_TRUE(ExpectMenu(s, 2, kMenuDate));
    s.Press(Key::kEsc);
    ASSERT_TRUE(s.WaitExit());
  }
}

TEST(PrinterWait, MenuShowsNoHighlightWhileTheListingPrints) {
  {
    SCOPED_TRACE("through a slow command");
    Session s;
    ASSERT_TRUE(s.LoadData(FullRecords("AB", 200)));
    ASSERT_TRUE(s.Start(Printing(s.Path("out").string() + " slow 1024 20")));
    ChoosePrint(s);
    ASSERT_TRUE(s.ExpectThat([&] { return s.ReadFile("out").size() > 2048; }, "printing"));
    EXPECT_EQ(HighlightedItem(s), 0);
    EXPECT_TRUE(ExpectMenu(s, 2, kMenuDate)) << "back once the listing is done";
    s.Press(Key::kEsc);
    ASSERT_TRUE(s.WaitExit());
  }
  {
    SCOPED_TRACE("into a file: the screen without the highlight was sent first");
    Session s;
    ASSERT_TRUE(s.LoadData(FullRecords(kMany, 200)));
    StartOptions o = AtMenuDate();
    o.args = {"--printer", s.Path("out.prn").string()};
    ASSERT_TRUE(s.Start(o));
    ASSERT_TRUE(ExpectMenu(s, 1, kMenuDate));
    s.Press(Key::kDown);
    ASSERT_TRUE(ExpectMenu(s, 2, kMenuDate));
    ASSERT_TRUE(s.Settle());
    const size_t from = s.output().size();
    s.Press(Key::kEnter);
    const std::string want = WholeListing(kMany, 200);
    ASSERT_TRUE(s.ExpectThat([&] { return s.ReadFile("out.prn").size() >= want.size(); },
                             "the whole listing"));
    ASSERT_TRUE(s.Settle());
    EXPECT_TRUE(s.ExpectShownInOrder({{kMenuRect, 0x3F, MenuPicture(0, kMenuDate)},
                                      {kMenuRect, 0x3F, MenuPicture(2, kMenuDate)}},
                                     from));
    s.Press(Key::kEsc);
    ASSERT_TRUE(s.WaitExit());
  }
}

// The runs of the test printer so far.
size_t Runs(const Session& s) {
  const std::string runs = s.ReadFile("out.runs");
  return static_cast<size_t>(std::count(runs.begin(), runs.end(), '\n'));
}

// Ctrl-Esc while the wake-up job waits on its command. The not-ready time
// is a minute: a box within the harness's wait comes from the Ctrl-Esc. A
// command that took the CR and is still ending keeps the Ctrl-Esc for the
// listing's first look, which ends it with page 1 finished. A command that
// takes nothing brings up the box once it has taken nothing for a second:
// retry waits on and drops the Ctrl-Esc (the command reads again and the
// whole listing prints); ignore and fail keep it, and the listing is not
// started, so the stalled command does not run a second time; end ends the
// program.
TEST(PrinterWait, CtrlEscWhileTheWakeUpJobWaits) {
  enum class Then { kFirstPage, kWhole, kNothing, kHalt };
  struct Case {
    const char* what;
    const char* mode;
    char answer;  // to the not-ready box; 0: no box
    Then then;
    size_t runs;
  } cases[] = {
      {"taken, still ending", "linger 400", 0, Then::kFirstPage, 2},
      {"stalled, retry", "pause 0 3500", 'r', Then::kWhole, 2},
      {"stalled, ignore", "stall 0", 'i', Then::kNothing, 1},
      {"stalled, fail", "stall 0", 'f', Then::kNothing, 1},
      {"stalled, end", "stall 0", 'e', Then::kHalt, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    ASSERT_TRUE(s.LoadData(FullRecords("AB", 60)));
    ASSERT_TRUE(s.Start(Printing(s.Path("out").string() + " " + c.mode, "60")));
    ChoosePrint(s);
    if (c.answer == 0) {
      ASSERT_TRUE(s.ExpectThat([&] { return s.ReadFile("out") == "\r"; }, "the CR taken"));
      s.Press(Key::kEsc, kCtrl);
    } else {
      const pid_t pid = StalledPid(s);
      ASSERT_GT(pid, 0);
      s.Press(Key::kEsc, kCtrl);
      ASSERT_TRUE(ExpectPrompt(s, "not ready", c.answer == 'r' ? "paused" : "stalled"));
      s.PressChar(c.answer);
      if (c.then != Then::kWhole) {
        EXPECT_TRUE(s.ExpectThat([&] { return Gone(pid); }, "the stalled command ended"));
      }
    }
    if (c.then == Then::kHalt) {
      ASSERT_TRUE(s.ExpectThat(
          [&] { return s.RowText(9).find("Program Halt") != std::string::npos; }, "the halt"));
      s.Press(Key::kEnter);
      ASSERT_TRUE(s.WaitExit());
      EXPECT_EQ(s.exit_status(), 255);
      EXPECT_EQ(Runs(s), c.runs);
      continue;
    }
    std::string want;
    if (c.then == Then::kFirstPage) {
      PagedListing first;
      first.Line(Numbered('A', 1));
      want = std::string(1, '\r').append(first.Finished());
    } else if (c.then == Then::kWhole) {
      want = WholeListing("AB", 60);
      ASSERT_TRUE(s.ExpectThat([&] { return s.ReadFile("out").starts_with("\r"); }, "read again"));
    }
    ASSERT_TRUE(s.ExpectThat([&] { return s.ReadFile("out").size() >= want.size(); }, "printed"));
    ASSERT_TRUE(ExpectMenu(s, 2, kMenuDate));
    ASSERT_TRUE(s.Settle());
    EXPECT_TRUE(SameBytes(s.ReadFile("out"), want));
    EXPECT_EQ(Runs(s), c.runs);
    EXPECT_EQ(s.RowText(11).find("Device error"), std::string::npos);
    s.Press(Key::kEsc);
    ASSERT_TRUE(s.WaitExit());
    EXPECT_EQ(s.exit_status(), 0);
  }
}

// Ctrl-Esc while the listing's command has stopped reading, after 20000
// bytes of some 50 KB: the box comes once it has taken nothing for a
// second. Retry waits on and drops the Ctrl-Esc: the command reads again
// and the whole listing prints. Ignore and fail keep it: the job is
// failed, and the listing ends at its next look without another box or
// another run of the command.
TEST(PrinterWait, CtrlEscWhileTheListingStalls) {
  struct Case {
    const char* what;
    const char* mode;
    char answer;
  } cases[] = {
      {"retry", "pause 20000 3500", 'r'},
      {"ignore", "stall 20000", 'i'},
      {"fail", "stall 20000", 'f'},
  };
  const std::string whole = WholeListing("ABC", 200);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    ASSERT_TRUE(s.LoadData(FullRecords("ABC", 200)));
    ASSERT_TRUE(s.Start(Printing(s.Path("out").string() + " " + c.mode, "60")));
    ChoosePrint(s);
    const pid_t pid = StalledPid(s);
    ASSERT_GT(pid, 0);
    s.Press(Key::kEsc, kCtrl);
    ASSERT_TRUE(ExpectPrompt(s, "not ready", c.answer == 'r' ? "paused" : "stalled"));
    s.PressChar(c.answer);
    const std::string want = c.answer == 'r' ? whole : whole.substr(0, 1 + 20000);
    ASSERT_TRUE(s.ExpectThat([&] { return s.ReadFile("out").size() >= want.size(); }, "printed"));
    ASSERT_TRUE(ExpectMenu(s, 2, kMenuDate));
    ASSERT_TRUE(s.Settle());
    EXPECT_TRUE(SameBytes(s.ReadFile("out"), want));
    EXPECT_EQ(Runs(s), 2u);
    EXPECT_EQ(s.RowText(11).find("Device error"), std::string::npos);
    if (c.answer != 'r') {
      EXPECT_TRUE(Gone(pid));
    }
    s.Press(Key::kEsc);
    ASSERT_TRUE(s.WaitExit());
    EXPECT_EQ(s.exit_status(), 0);
  }
}

TEST(PrinterWait, BreakEndsTheFatalReportsWait) {
  Session s;
  ASSERT_TRUE(s.LoadData(FullRecords(kMany, 200)));
  ASSERT_TRUE(s.Start(Printing(s.Path("out").string() + " stall 2", "1")));
  ChoosePrint(s);
  const pid_t pid = StalledPid(s);
  ASSERT_TRUE(ExpectPrompt(s, "not ready", "test printer: stalled"));
  s.PressChar('e');
  ASSERT_TRUE(s.ExpectThat([&] { return s.RowText(9).find("Program Halt") != std::string::npos; },
                           "the fatal report"));
  EXPECT_NE(s.ReadFile("TALEQUARRY.LOG").find("not ready"), std::string::npos);
  // Its wait is ten seconds; the break key ends it at once, as a key does.
  s.PressChar('c', kCtrl);
  ASSERT_TRUE(s.WaitExit());
  EXPECT_EQ(s.exit_status(), 255);
  EXPECT_TRUE(Gone(pid));
}

// The stop box over the device-error prompt ends the program as it does at
// every wait: Esc there ends the run with status 0 and no fatal report,
// and the printer's command goes with it.
TEST(PrinterWait, EscInTheStopBoxOverThePromptEndsTheRun) {
  Session s;
  ASSERT_TRUE(s.LoadData(FullRecords(kMany, 200)));
  ASSERT_TRUE(s.Start(Printing(s.Path("out").string() + " stall 2", "1")));
  ChoosePrint(s);
  const pid_t pid = StalledPid(s);
  ASSERT_TRUE(ExpectPrompt(s, "not ready", "test printer: stalled"));
  s.PressChar('c', kCtrl);
  ASSERT_TRUE(ExpectStopBox(s, "Ctrl-Break"));
  s.Press(Key::kEsc);
  ASSERT_TRUE(s.WaitExit());
  EXPECT_EQ(s.exit_status(), 0);
  EXPECT_TRUE(s.ReadFile("TALEQUARRY.LOG").empty()) << "no fatal report";
  EXPECT_TRUE(Gone(pid));
}

}  // namespace
}  // namespace tq::e2e
