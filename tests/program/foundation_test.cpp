// The program frame on a real terminal: the first screens, the ways out and
// the terminal given back after each, the break key and its stop box, the
// options, standard streams that are not terminals, a terminal that is too
// small, and the signals that end the run.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>

#include "tests/program/harness.h"
#include "tests/program/screens.h"

namespace tq::e2e {
namespace {

// Joins the rows with line ends between them, so a search finds text wherever a box or notice
// stands but cannot match across two rows.
std::string ScreenText(const Session& s) {
  std::string text;
  for (int row = 1; row <= s.rows(); ++row) text += s.RowText(row) + "\n";
  return text;
}

TEST(Start, BlankLightGreyOnBlackBeforeTheFileMessageThenTheMenu) {
  Session s;
  ASSERT_TRUE(StartAtMenu(s));
  const std::string blank = BlankPicture(kFullScreen);
  // 29 blanks, 23 characters of message and 28 blanks make the 80 columns, so the message stands
  // in columns 30 to 52.
  const std::string status = Repeat(" ", 29) + "OPENING FILE: BIBLE.DAT" + Repeat(" ", 28) + "|\n";
  // The menu is already up when this runs, so the earlier steps must come from what the session
  // recorded. The blank screen is listed twice because it has to come both before the status line
  // and after it.
  EXPECT_TRUE(s.ExpectShownInOrder({{kFullScreen, 0x07, blank},
                                    {{25, 1, 25, 80}, 0x07, status},
                                    {kFullScreen, 0x07, blank},
                                    {kMenuRect, 0x3F, MenuPicture(1, kMenuDate)}}));
  EXPECT_TRUE(s.alt_screen());
  EXPECT_FALSE(s.cursor_visible());
}

// One way to leave the program from the menu; `name` becomes part of the test's name, so it must
// be unique and made of letters, digits or underscores.
struct Way {
  const char* name;
  // Returns nothing because ASSERT_TRUE needs a void function. A failed assertion leaves just this
  // function, and the test body still goes on to wait for the exit.
  std::function<void(Session&)> keys;
};
// GoogleTest finds this by the argument's type and prints the name; otherwise a failure would show
// the raw bytes of the struct.
void PrintTo(const Way& c, std::ostream* os) { *os << c.name; }

class Quitting : public ::testing::TestWithParam<Way> {};

TEST_P(Quitting, EndsWithStatusZeroAndGivesTheTerminalBack) {
  Session s;
  ASSERT_TRUE(StartAtMenu(s));
  GetParam().keys(s);
  ASSERT_TRUE(s.WaitExit());
  EXPECT_EQ(s.exit_status(), 0);
  EXPECT_FALSE(s.killed_by_signal());
  EXPECT_TRUE(ExpectTerminalRestored(s));
}

INSTANTIATE_TEST_SUITE_P(
    ThreeWays, Quitting,
    ::testing::Values(Way{"EnterOnQuit",
                          [](Session& s) {
                            s.Press(Key::kUp);  // wraps from the first item to "Quit"
                            // Enter acts on the highlighted item, so it is held back until the
                            // highlight is seen on item 3.
                            ASSERT_TRUE(s.ExpectThat([&] { return HighlightedItem(s) == 3; },
                                                     "Quit highlighted"));
                            s.Press(Key::kEnter);
                          }},
                      Way{"Esc", [](Session& s) { s.Press(Key::kEsc); }},
                      Way{"CtrlEsc", [](Session& s) { s.Press(Key::kEsc, kCtrl); }},
                      // Complete mode chooses the highlighted item.
                      Way{"CtrlEnterOnQuit",
                          [](Session& s) {
                            s.Type("q");
                            ASSERT_TRUE(s.ExpectThat([&] { return HighlightedItem(s) == 3; },
                                                     "Quit highlighted"));
                            s.Press(Key::kEnter, kCtrl);
                          }}),
    [](const auto& p) { return std::string(p.param.name); });

// The break key's spellings: the interrupt character of a plain terminal,
// and Ctrl-C as the extended keyboard modes report it.
struct Break {
  const char* name;
  // Sent raw and twice: once to see the box and go back to the menu, once to end the run from the
  // box.
  const char* bytes;
  const char* quit;  // what ends the run from the stop box
};
void PrintTo(const Break& c, std::ostream* os) { *os << c.name; }

class BreakKey : public ::testing::TestWithParam<Break> {};

TEST_P(BreakKey, StopBoxOverTheMenuThenBackExactlyThenEnds) {
  Session s;
  ASSERT_TRUE(StartAtMenu(s));
  // Moves off the first item, so a menu that was started afresh after the box, with item 1
  // highlighted, would not pass for the old one.
  s.Press(Key::kDown);
  ASSERT_TRUE(s.ExpectThat([&] { return HighlightedItem(s) == 2; }, "item 2 highlighted"));
  // The pictures below are the reference for later comparisons and must not catch a half-drawn
  // screen.
  ASSERT_TRUE(s.Settle());
  const std::string menu = s.Picture(kFullScreen, 0x07);
  // Rows 1 to 9 lie above the stop box and must look the same while it is up.
  const std::string above_box = s.Picture({1, 1, 9, 80}, 0x07);

  s.SendBytes(GetParam().bytes);
  ASSERT_TRUE(ExpectStopBox(s, "Ctrl-Break"));
  EXPECT_EQ(s.Picture({1, 1, 9, 80}, 0x07), above_box);
  ASSERT_TRUE(s.Settle());
  // Counted from here, so that bells rung earlier do not matter and the next key must add exactly
  // one.
  const int bells = s.bells();
  s.Type("x");  // any other key only beeps
  ASSERT_TRUE(s.ExpectThat([&] { return s.bells() == bells + 1; }, "a beep"));
  ASSERT_TRUE(s.Settle());
  EXPECT_TRUE(ExpectStopBox(s, "Ctrl-Break"));

  s.Press(Key::kEnter);
  ASSERT_TRUE(s.ExpectThat([&] { return s.Picture(kFullScreen, 0x07) == menu; },
                           "the menu exactly as before the break"));
  // The menu goes on where it was.
  s.Press(Key::kDown);
  // From item 2 one Down leads to item 3, which shows that the highlight outlived the box.
  ASSERT_TRUE(s.ExpectThat([&] { return HighlightedItem(s) == 3; }, "item 3 highlighted"));

  s.SendBytes(GetParam().bytes);
  ASSERT_TRUE(ExpectStopBox(s, "Ctrl-Break"));
  // The quit key is meant for the box. Esc also ends the run from the menu, so sending it before
  // the box is up would prove nothing about the box.
  ASSERT_TRUE(s.Settle());
  s.SendBytes(GetParam().quit);
  ASSERT_TRUE(s.WaitExit());
  EXPECT_EQ(s.exit_status(), 0);
  EXPECT_TRUE(ExpectTerminalRestored(s));
}

// In the CSI u form 99 is the code of "c" and 5 is 1 plus 4 for Ctrl. \x03 is Ctrl-C, \x1b is Esc
// and \x11 is Ctrl-Q.
INSTANTIATE_TEST_SUITE_P(Spellings, BreakKey,
                         ::testing::Values(Break{"CtrlCThenSecondBreak", "\x03", "\x03"},
                                           Break{"CsiUThenSecondBreak", "\x1b[99;5u", "\x1b[99;5u"},
                                           Break{"CtrlCThenEsc", "\x03", "\x1b"},
                                           Break{"CtrlCThenCtrlQ", "\x03", "\x11"}),
                         [](const auto& p) { return std::string(p.param.name); });

// Which standard stream is not a terminal; the cases below change one at a time, so each must be
// refused by itself.
struct Streams {
  const char* name;
  bool stdin_null;
  bool stdout_pipe;
};
void PrintTo(const Streams& c, std::ostream* os) { *os << c.name; }

class NotATerminal : public ::testing::TestWithParam<Streams> {};

TEST_P(NotATerminal, ClearMessageNonZeroExitNothingTouched) {
  Session s;
  ASSERT_TRUE(s.LoadData(kTwoRecords));
  // Taken before the start and compared at the end, so a file created or removed by the refused
  // run shows up.
  const auto files = s.Files();
  StartOptions o;
  o.stdin_null = GetParam().stdin_null;
  o.stdout_pipe = GetParam().stdout_pipe;
  o.stderr_pipe = true;
  ASSERT_TRUE(s.Start(o));
  ASSERT_TRUE(s.WaitExit());
  EXPECT_NE(s.exit_status(), 0);
  EXPECT_FALSE(s.killed_by_signal());
  // Looks for one word, which leaves the rest of the message free to change.
  EXPECT_NE(s.captured_stderr().find("terminal"), std::string::npos) << s.captured_stderr();
  EXPECT_EQ(s.output(), "");  // not a byte to the terminal
  EXPECT_EQ(s.captured_stdout(), "");
  EXPECT_EQ(s.Files(), files);
}

INSTANTIATE_TEST_SUITE_P(Streams, NotATerminal,
                         ::testing::Values(Streams{"StandardInput", true, false},
                                           Streams{"StandardOutput", false, true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Options, HelpVersionAndUnknownOption) {
  // One command line with its outcome; the two texts are searched for as parts of the output, not
  // compared whole.
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* in_stdout;  // nullptr: nothing on standard output
    const char* in_stderr;  // nullptr: nothing on standard error
  };
  // An extra argument wins over --help and gives status 2, while a valid --paper before --version
  // does not get in its way.
  const Case cases[] = {
      {{"--help"}, 0, "Usage", nullptr},
      {{"--version"}, 0, "talequarry", nullptr},
      {{"--frobnicate"}, 2, nullptr, "talequarry: unknown option '--frobnicate'\nUsage"},
      {{"extra"}, 2, nullptr, "talequarry: unexpected argument 'extra'\nUsage"},
      {{"--help", "extra"}, 2, nullptr, "talequarry: unexpected argument 'extra'\nUsage"},
      {{"--paper", "no-such-paper"}, 2, nullptr, "talequarry: unknown paper 'no-such-paper'"},
      {{"--paper"}, 2, nullptr, "talequarry: option --paper needs a paper name\nUsage"},
      {{"--paper=Letter", "--version"}, 0, "talequarry", nullptr},
  };
  for (const Case& c : cases) {
    // Names the first argument alone, so the two cases that begin with --help share a trace and
    // are told apart by the expected status.
    SCOPED_TRACE(c.args[0]);
    Session s;
    StartOptions o;
    o.args = c.args;
    o.stdout_pipe = true;
    o.stderr_pipe = true;
    ASSERT_TRUE(s.Start(o));
    ASSERT_TRUE(s.WaitExit());
    EXPECT_EQ(s.exit_status(), c.status);
    if (c.in_stdout) {
      EXPECT_NE(s.captured_stdout().find(c.in_stdout), std::string::npos) << s.captured_stdout();
    } else {
      EXPECT_EQ(s.captured_stdout(), "");
    }
    if (c.in_stderr) {
      EXPECT_NE(s.captured_stderr().find(c.in_stderr), std::string::npos) << s.captured_stderr();
    } else {
      EXPECT_EQ(s.captured_stderr(), "");
    }
    EXPECT_EQ(s.output(), "");  // the terminal was never taken
    // The session starts without data, so even a refused option must leave its folder empty.
    EXPECT_TRUE(s.Files().empty());
  }
}

// Help or version text that cannot be written is a failure, with a message.
TEST(Options, HelpAndVersionIntoAFullDevice) {
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    Session s;
    StartOptions o;
    // The shell takes the program path as $0 and the option as $1. Opening /dev/full succeeds and
    // writing to it fails, and exec puts the program in the shell's place, so the status seen is
    // the program's own.
    o.command = {"/bin/sh", "-c", "exec \"$0\" \"$1\" >/dev/full", Session::ProgramPath(), option};
    o.stderr_pipe = true;
    ASSERT_TRUE(s.Start(o));
    ASSERT_TRUE(s.WaitExit());
    EXPECT_EQ(s.exit_status(), 1);
    EXPECT_NE(s.captured_stderr().find("talequarry: cannot write"), std::string::npos)
        << s.captured_stderr();
    EXPECT_NE(s.captured_stderr().find("No space left on device"), std::string::npos)
        << s.captured_stderr();
  }
}

TEST(TerminalSize, SmallerShowsANoticeAndTheMenuComesWhenLargeEnough) {
  Session s;
  ASSERT_TRUE(s.LoadData(kTwoRecords));
  StartOptions o = AtMenuDate();
  o.rows = 20;
  o.cols = 60;
  ASSERT_TRUE(s.Start(o));
  // The notice names the size needed and the size there is.
  ASSERT_TRUE(s.ExpectThat(
      [&] {
        const std::string text = ScreenText(s);
        // The four numbers may stand anywhere on the screen, so the wording and layout of the
        // notice are not fixed here.
        return text.find("80") != std::string::npos && text.find("25") != std::string::npos &&
               text.find("60") != std::string::npos && text.find("20") != std::string::npos;
      },
      "a notice naming 80x25 and 60x20"));
  // That the menu is absent can be judged only once drawing has come to rest.
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(ScreenText(s).find("Myths about the Bible"), std::string::npos);
  // A key typed while the terminal is too small is not lost.
  s.Press(Key::kDown);
  // Lets the program take the key while the terminal is still 60 by 20; after the resize the menu
  // must come up on item 2, one Down from item 1.
  ASSERT_TRUE(s.Settle());
  s.Resize(25, 80);
  EXPECT_TRUE(ExpectMenu(s, 2, kMenuDate));
  // Too small again, and back.
  s.Resize(25, 79);
  // One column short is enough for the notice, though the rows suffice; item 2 must still be
  // highlighted afterwards.
  ASSERT_TRUE(s.ExpectThat([&] { return ScreenText(s).find("79") != std::string::npos; },
                           "a notice naming 79 columns"));
  s.Resize(25, 80);
  EXPECT_TRUE(ExpectMenu(s, 2, kMenuDate));
}

// A data file whose header is not valid is a failure the file layer does
// not report back: the "Program Halt" box, the same lines in a log file and
// on standard error once the terminal is given back, and exit status 255.
TEST(FatalReport, InvalidDataFileHeaderEndsWithStatus255) {
  struct Case {
    const char* name;
    // Gets the whole data file and returns what is to be written in its place.
    std::function<std::string(std::string)> damage;
  };
  const Case cases[] = {
      {"header zeroed",
       [](std::string d) {
         // The second bound keeps the loop inside a file shorter than 512 bytes.
         for (size_t i = 0; i < 512 && i < d.size(); ++i) d[i] = '\0';
         return d;
       }},
      {"cut in half", [](const std::string& d) { return d.substr(0, d.size() / 2); }},
      {"empty", [](const std::string&) { return std::string(); }},
  };
  const char* lines[] = {"ERROR IN OPEN", "ERROR CODE:36 INVALID DATA FILE", "DOS ERROR :0"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    ASSERT_TRUE(s.LoadData(kTwoRecords));
    s.WriteFile("BIBLE.DAT", c.damage(s.ReadFile("BIBLE.DAT")));
    // Listed after the damage and before the start, so that the log file is the one new name.
    const auto files = s.Files();
    StartOptions o;
    o.stderr_pipe = true;
    ASSERT_TRUE(s.Start(o));
    ASSERT_TRUE(s.ExpectThat(
        [&] {
          const std::string text = ScreenText(s);
          for (const char* line : lines)
            if (text.find(line) == std::string::npos) return false;
          return text.find("Program Halt") != std::string::npos;
        },
        "the Program Halt box with its lines"));
    s.Press(Key::kEnter);
    ASSERT_TRUE(s.WaitExit());
    EXPECT_EQ(s.exit_status(), 255);
    EXPECT_TRUE(ExpectTerminalRestored(s));
    auto now = s.Files();
    // The test does not know the log's name: it reads the file missing from the earlier list,
    // which is clear only if exactly one was added.
    ASSERT_EQ(now.size(), files.size() + 1) << "one log file added";
    std::string log;
    for (const auto& name : now)
      if (std::find(files.begin(), files.end(), name) == files.end()) log = s.ReadFile(name);
    for (const char* line : lines) {
      EXPECT_NE(log.find(line), std::string::npos) << line << " in the log:\n" << log;
      EXPECT_NE(s.captured_stderr().find(line), std::string::npos) << line << " on stderr";
    }
  }
}

TEST(TerminalSize, LargerShowsTheScreenWholeAtTheTopLeft) {
  Session s;
  StartOptions o;
  o.rows = 30;
  o.cols = 100;
  ASSERT_TRUE(StartAtMenu(s, o));
  const auto blank_beyond = [&] {
    for (int row = 1; row <= s.rows(); ++row) {
      // Rows 1 to 25 are checked from column 81, lower rows from column 1. At 30 by 100 that is 20
      // columns beside the screen and five full rows below it.
      const int from = row <= 25 ? 81 : 1;
      const std::string text = s.Text(row, from, s.cols() - from + 1);
      if (text.find_first_not_of(' ') != std::string::npos) return false;
    }
    return true;
  };
  EXPECT_TRUE(blank_beyond());
  s.Resize(40, 120);
  // The menu from before the resize could satisfy the check too early, so the redraw has to finish
  // first.
  ASSERT_TRUE(s.Settle());
  EXPECT_TRUE(ExpectMenu(s, 1, kMenuDate));
  EXPECT_TRUE(blank_beyond());
  s.Resize(25, 80);
  ASSERT_TRUE(s.Settle());
  EXPECT_TRUE(ExpectMenu(s, 1, kMenuDate));
}

class EndingSignal : public ::testing::TestWithParam<int> {};

TEST_P(EndingSignal, GivesTheTerminalBack) {
  Session s;
  ASSERT_TRUE(StartAtMenu(s));
  s.Signal(GetParam());
  ASSERT_TRUE(s.WaitExit());
  // Unlike the ways out of the menu, an end by signal must not look like success to the caller.
  EXPECT_NE(s.exit_status(), 0);
  EXPECT_TRUE(ExpectTerminalRestored(s));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto& p) {
                           // Any value but SIGTERM is named "Hangup"; a further signal in the list
                           // needs its own name, since GoogleTest requires the names to differ.
                           return std::string(p.param == SIGTERM ? "Term" : "Hangup");
                         });

}  // namespace
}  // namespace tq::e2e
