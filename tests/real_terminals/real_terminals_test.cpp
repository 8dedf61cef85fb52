// The built program in real xterm and real kitty on a private X server,
// typed at with real X key events: the keys of the menu, the list and the
// form reach it in each terminal's own spelling (checked through the
// colours drawn and the data file afterwards), a save is in the file, the
// colours are the VGA ones in truecolor mode and the terminal's palette
// otherwise, and the terminal is given back as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/real_terminals/x_terminal.h"

namespace tq::rt {
namespace {

constexpr const char* kThree =
    "@KEY C\nThe third record.\n"
    "@KEY A\nThe first record.\n"
    "@KEY B\nThe second record.\n";

// PC colour numbers: the cell colours the program draws as background.
enum Pc { kBlack = 0, kBlue = 1, kCyan = 3, kRed = 4, kGrey = 7 };

// The colour a PC background shows: the VGA value in truecolor mode, the
// terminal's palette entry (ANSI order: blue and red, cyan and brown trade
// places) otherwise.
Rgb Shown(Pc pc, bool truecolor) {
  if (truecolor) {
    static const Rgb kVga[8] = {{0, 0, 0},    {0, 0, 0xAA},    {0, 0xAA, 0},    {0, 0xAA, 0xAA},
                                {0xAA, 0, 0}, {0xAA, 0, 0xAA}, {0xAA, 0x55, 0}, {0xAA, 0xAA, 0xAA}};
    return kVga[pc];
  }
  const int ansi = (pc & 2) | ((pc & 1) << 2) | ((pc & 4) >> 2);
  return XTerminal::Palette(ansi);
}

// Cells whose colour tells one screen from the other: all of them blanks,
// so the sample is their background.
struct Cells {
  bool truecolor;
  Rgb c(Pc pc) const { return Shown(pc, truecolor); }
  // The main menu (rows 2-20, columns 21-60) with item 1 or 2 lit: the
  // blank in "Enter Bible" (row 12) or "Print Bible" (row 14), column 35;
  // row 14 column 14 is the black screen beside it.
  std::vector<XTerminal::CellIs> Menu(int lit) const {
    return {{1, 1, c(kBlack)},
            {3, 22, c(kCyan)},
            {14, 14, c(kBlack)},
            {12, 35, c(lit == 1 ? kGrey : kCyan)},
            {14, 35, c(lit == 2 ? kGrey : kCyan)}};
  }
  // The about screen in blue, opened over the menu (rows 13-23) or over the
  // form (rows 6-16), from column 13 on.
  std::vector<XTerminal::CellIs> About(int top) const {
    return {{top + 1, 14, c(kBlue)}, {top + 9, 30, c(kBlue)}};
  }
  // The record list (rows 13-17, columns 20-61, light grey) with its bar,
  // black, on line 1 (row 15) or 2 (row 16) at columns 42-44.
  std::vector<XTerminal::CellIs> List(int bar) const {
    return {{14, 30, c(kGrey)},
            {15, 42, c(bar == 1 ? kBlack : kGrey)},
            {16, 42, c(bar == 2 ? kBlack : kGrey)},
            {3, 22, c(kCyan)}};
  }
  // The form: the whole screen cyan.
  std::vector<XTerminal::CellIs> Form() const {
    return {{14, 30, c(kCyan)}, {7, 14, c(kCyan)}, {24, 79, c(kCyan)}, {2, 2, c(kCyan)}};
  }
};

// The menu's frame and boxes as the terminal drew them: the double line
// along the top (row 2), its left side (column 21), the top of the title
// box (row 4, column 26), and no such line through the "M" of "Myths" or a
// blank (row 5, columns 31 and 28).
::testing::AssertionResult ExpectMenuFrameDrawn(XTerminal& t, Rgb ink, Rgb paper) {
  const auto shot = t.Screenshot();
  if (!shot) return ::testing::AssertionFailure() << "no screenshot";
  struct Case {
    int row, col;
    bool horizontal, line;
  };
  for (const Case& c :
       {Case{2, 30, true, true}, Case{2, 50, true, true}, Case{4, 26, true, true},
        Case{9, 21, false, true}, Case{5, 25, false, true}, Case{5, 31, true, false},
        Case{5, 31, false, false}, Case{5, 28, true, false}}) {
    if (t.CellHasLine(*shot, c.row, c.col, c.horizontal, ink, paper) != c.line) {
      return ::testing::AssertionFailure()
             << "cell " << c.row << "," << c.col << (c.line ? " has no " : " has a ")
             << (c.horizontal ? "horizontal" : "vertical") << " line:\n"
             << t.CellPicture(*shot, c.row, c.col, ink, paper);
    }
  }
  return ::testing::AssertionSuccess();
}

class RealTerminal : public ::testing::TestWithParam<Terminal> {
 protected:
  void SetUp() override {
    const std::string missing = MissingTools(GetParam());
    if (!missing.empty()) GTEST_SKIP() << "real-terminal tests skipped: " << missing;
  }

  // After the program's end the screen is the shell's again, and the
  // terminal sends the plain bytes again:
  // Esc a lone ESC (not kitty's CSI 27u), Ctrl-A 01 (not modifyOtherKeys'
  // CSI 27;5;97~), Up CSI A (not the application mode's SS3 A), keypad * a
  // plain '*' (not SS3 j), Enter CR.
  static void ExpectPlainKeysAfterExit(XTerminal& t) {
    // The shell's screen is back (empty: the wrapper printed nothing) in
    // the terminal's own colours, with the cursor shown at its top left
    // corner, steady as both terminals are set up (sampled over more than
    // xterm's blink period).
    for (int i = 0; i < 6; ++i) {
      const auto shot = t.Screenshot();
      ASSERT_TRUE(shot);
      EXPECT_EQ(t.CellColour(*shot, 3, 22), XTerminal::Palette(0));
      EXPECT_EQ(t.CellColour(*shot, 25, 80), XTerminal::Palette(0));
      ASSERT_EQ(t.CellColour(*shot, 1, 1), XTerminal::Palette(7))
          << "sample " << i << ": no steady cursor";
      usleep(200000);
    }
    std::string hex;
    ASSERT_TRUE(t.Probe({"x", "Escape", "ctrl+a", "Up", "KP_Multiply", "Return", "period"}, &hex));
    EXPECT_EQ(hex, "78 1b 01 1b 5b 41 2a 0d");
  }

  // kitty reports on its standard error every sequence it cannot take
  // ("[PARSE ERROR] Unsupported screen mode", a warning about xterm's
  // modifyOtherKeys): the program sends none.
  static void ExpectNoParseErrors(const XTerminal& t) {
    const std::string log = t.TerminalLog();
    EXPECT_EQ(log.find("PARSE ERROR"), std::string::npos)
        << TerminalName(t.terminal()) << " logged:\n"
        << log;
  }
};

// Every key of the table the terminal can send, checked by what it does.
TEST_P(RealTerminal, MenuListAndFormKeysReachTheProgramAndTheSaveIsInTheFile) {
  XTerminal t(GetParam());
  const Cells at{false};
  ASSERT_TRUE(t.LoadData(kThree));
  ASSERT_TRUE(t.Start({}));
  ASSERT_TRUE(t.ExpectCells(at.Menu(1), "the menu, first item lit, in the palette's colours"));

  // Menu: Down, Shift-Tab, F1 and the about screen's Enter.
  ASSERT_TRUE(t.Keys({"Down"}));
  ASSERT_TRUE(t.ExpectCells(at.Menu(2), "Down lights item 2"));
  ASSERT_TRUE(t.Keys({"shift+Tab"}));
  ASSERT_TRUE(t.ExpectCells(at.Menu(1), "Shift-Tab lights item 1"));
  ASSERT_TRUE(t.Keys({"F1"}));
  ASSERT_TRUE(t.ExpectCells(at.About(13), "F1 on the menu shows the about screen"));
  ASSERT_TRUE(t.Keys({"Return"}));
  ASSERT_TRUE(t.ExpectCells(at.Menu(1), "Enter closes the about screen"));
  // Ctrl-C, the break key, in the terminal's spelling of it (kitty's
  // protocol and modifyOtherKeys do not send 03): the program-stop box in
  // red (rows 10-16, columns 16-65); Enter goes on.
  ASSERT_TRUE(t.Keys({"ctrl+c"}));
  ASSERT_TRUE(
      t.ExpectCells({{12, 20, at.c(kRed)}, {14, 60, at.c(kRed)}}, "Ctrl-C shows the stop box"));
  ASSERT_TRUE(t.Keys({"Return"}));
  ASSERT_TRUE(t.ExpectCells(at.Menu(1), "Enter goes on from the stop box"));

  // List of A, B, C: Ctrl-PgDn shows B, C with the bar on C (line 2);
  // PgUp the page A, B, the bar staying on line 2, so Enter opens B's
  // form (C's had PgUp been lost; the file tells).
  ASSERT_TRUE(t.Keys({"Return"}));
  ASSERT_TRUE(t.ExpectCells(at.List(1), "Enter opens the list"));
  ASSERT_TRUE(t.Keys({"ctrl+Next"}));
  ASSERT_TRUE(t.ExpectCells(at.List(2), "Ctrl-PgDn moves the bar to the last record"));
  ASSERT_TRUE(t.Keys({"Prior", "Return"}));
  ASSERT_TRUE(t.ExpectCells(at.Form(), "Enter opens the form"));

  // The form, cursor on line 1 column 1 of "The second record.": Del, then
  // Ctrl-\ (h to H, cursor right), "X" in insert mode (Ins twice), keypad *
  // (a blank; kitty sends keypad * only with Alt), Tab Tab Shift-Tab to
  // column 10 and "#"; Ctrl-PgDn to line 181 "Q", PgUp to line 161 "R",
  // PgDn back to line 181 "S"; F1 and Enter put the cursor back on line 1,
  // where "!" replaces the H; Ctrl-Enter saves.
  const std::string keypad_star =
      GetParam() == Terminal::kKitty ? "alt+KP_Multiply" : "KP_Multiply";
  ASSERT_TRUE(
      t.Keys({"Delete", "ctrl+backslash", "Insert", "X", "Insert", keypad_star, "Tab", "Tab",
              "shift+Tab", "numbersign", "ctrl+Next", "Q", "Prior", "R", "Next", "S", "F1"}));
  ASSERT_TRUE(t.ExpectCells(at.About(6), "F1 on the form shows the about screen"));
  ASSERT_TRUE(t.Keys({"Return"}));
  ASSERT_TRUE(t.ExpectCells(at.Form(), "Enter returns to the form"));
  ASSERT_TRUE(t.Keys({"exclam", "ctrl+Return"}));
  ASSERT_TRUE(t.ExpectCells({{14, 30, at.c(kGrey)}}, "Ctrl-Enter saves and closes the form"));

  // Ctrl-PgUp shows A, B with the bar on A; PgDn the page B, C with the
  // bar on B (on A had PgDn been lost). Typed text and Ctrl-Esc: the form
  // closes without writing; opened again, "2" on line 2 and Ctrl-Enter.
  ASSERT_TRUE(t.Keys({"ctrl+Prior"}));
  ASSERT_TRUE(t.ExpectCells(at.List(1), "Ctrl-PgUp: the first page"));
  ASSERT_TRUE(t.Keys({"Next", "Return"}));
  ASSERT_TRUE(t.ExpectCells(at.Form(), "Enter opens the form again"));
  ASSERT_TRUE(t.Type("junk"));
  ASSERT_TRUE(t.Keys({"ctrl+Escape"}));
  ASSERT_TRUE(t.ExpectCells({{14, 30, at.c(kGrey)}}, "Ctrl-Esc closes the form"));
  ASSERT_TRUE(t.Keys({"Return"}));
  ASSERT_TRUE(t.ExpectCells(at.Form(), "Enter opens the same form"));
  ASSERT_TRUE(t.Keys({"Down", "2", "ctrl+Return"}));
  ASSERT_TRUE(t.ExpectCells({{14, 30, at.c(kGrey)}}, "Ctrl-Enter saves again"));
  ASSERT_TRUE(t.Keys({"Escape"}));
  ASSERT_TRUE(t.ExpectCells(at.Menu(1), "Esc returns to the menu"));
  ASSERT_TRUE(t.Keys({"ctrl+Escape"}));  // ends the program from the menu
  ASSERT_TRUE(t.WaitExit());
  EXPECT_EQ(t.exit_status(), 0);
  ExpectPlainKeysAfterExit(t);
  ExpectNoParseErrors(t);

  std::string b = "@KEY B\n!X e seco#d record.\n2\n";
  for (int line = 3; line <= 200; ++line) {
    if (line == 161) b += std::string(11, ' ') + "R";
    if (line == 181) b += std::string(10, ' ') + "Q S";
    if (line <= 181) b += "\n";
  }
  EXPECT_EQ(t.DumpData(), "@KEY A\nThe first record.\n" + b + "@KEY C\nThe third record.\n");
}

// With --mouse, clicks and the wheel are the keys a user would type: a
// click on a menu item chooses it, a wheel notch is three Ups or Downs in
// the list and the form, a click on the form's text puts the cursor there.
TEST_P(RealTerminal, MouseClicksAndWheelActAsKeys) {
  XTerminal t(GetParam());
  const Cells at{false};
  ASSERT_TRUE(t.LoadData(kThree));
  ASSERT_TRUE(t.Start({.args = {"--mouse"}}));
  ASSERT_TRUE(t.ExpectCells(at.Menu(1), "the menu"));
  ASSERT_TRUE(t.Keys({"Down"}));
  ASSERT_TRUE(t.ExpectCells(at.Menu(2), "Down lights item 2"));
  // "Enter Bible TaleQuarry": the list opens below it, rows 13-17, as
  // after Up and Enter (item 2 would print).
  ASSERT_TRUE(t.Click(12, 40, 1));
  ASSERT_TRUE(t.ExpectCells(at.List(1), "a click on item 1 opens the list"));
  // List A, B: a notch down moves the bar to B and scrolls to B, C with
  // the bar on C; a notch up back to A, B with the bar on A; down again.
  ASSERT_TRUE(t.Click(15, 40, 5));
  ASSERT_TRUE(t.ExpectCells(at.List(2), "the wheel down moves the bar"));
  ASSERT_TRUE(t.Click(15, 40, 4));
  ASSERT_TRUE(t.ExpectCells(at.List(1), "the wheel up moves the bar back"));
  ASSERT_TRUE(t.Click(15, 40, 5));
  ASSERT_TRUE(t.ExpectCells(at.List(2), "the wheel down again"));
  ASSERT_TRUE(t.Keys({"Return"}));
  ASSERT_TRUE(t.ExpectCells(at.Form(), "Enter opens C's form"));
  // "The third record." on row 5 from column 3: a click on its "t" (text
  // column 5), "X"; a notch down to line 4, "W"; Ctrl-Enter saves.
  ASSERT_TRUE(t.Click(5, 7, 1));
  ASSERT_TRUE(t.Keys({"X"}));
  ASSERT_TRUE(t.Click(10, 40, 5));
  ASSERT_TRUE(t.Keys({"W", "ctrl+Return"}));
  ASSERT_TRUE(t.ExpectCells({{14, 30, at.c(kGrey)}}, "Ctrl-Enter saves and closes the form"));
  ASSERT_TRUE(t.Keys({"Escape"}));
  ASSERT_TRUE(t.ExpectCells(at.Menu(1), "Esc returns to the menu"));
  // "Quit", clicked, ends the program.
  ASSERT_TRUE(t.Click(16, 39, 1));
  ASSERT_TRUE(t.WaitExit());
  EXPECT_EQ(t.exit_status(), 0);
  ExpectPlainKeysAfterExit(t);
  ExpectNoParseErrors(t);
  EXPECT_EQ(t.DumpData(),
            "@KEY A\nThe first record.\n@KEY B\nThe second record.\n"
            "@KEY C\nThe Xhird record.\n\n\n     W\n");
}

// The README's fallbacks in each terminal's spelling: Ctrl-J for
// Ctrl-Enter (saves), Alt-Esc for Ctrl-Esc (closes the form unwritten,
// ends the program from the menu).
TEST_P(RealTerminal, FallbacksCtrlJAndAltEsc) {
  XTerminal t(GetParam());
  const Cells at{false};
  ASSERT_TRUE(t.LoadData(kThree));
  ASSERT_TRUE(t.Start({}));
  ASSERT_TRUE(t.ExpectCells(at.Menu(1), "the menu"));
  ASSERT_TRUE(t.Keys({"Return"}));
  ASSERT_TRUE(t.ExpectCells(at.List(1), "the list"));
  ASSERT_TRUE(t.Keys({"Return"}));
  ASSERT_TRUE(t.ExpectCells(at.Form(), "A's form"));
  ASSERT_TRUE(t.Keys({"Z", "ctrl+j"}));
  ASSERT_TRUE(t.ExpectCells({{14, 30, at.c(kGrey)}}, "Ctrl-J saves and closes the form"));
  ASSERT_TRUE(t.Keys({"Return"}));
  ASSERT_TRUE(t.ExpectCells(at.Form(), "A's form again"));
  ASSERT_TRUE(t.Keys({"Y", "alt+Escape"}));
  ASSERT_TRUE(t.ExpectCells({{14, 30, at.c(kGrey)}}, "Alt-Esc closes the form"));
  ASSERT_TRUE(t.Keys({"Escape"}));
  ASSERT_TRUE(t.ExpectCells(at.Menu(1), "Esc returns to the menu"));
  ASSERT_TRUE(t.Keys({"alt+Escape"}));
  ASSERT_TRUE(t.WaitExit());
  EXPECT_EQ(t.exit_status(), 0);
  ExpectPlainKeysAfterExit(t);
  ExpectNoParseErrors(t);
  EXPECT_EQ(t.DumpData(),
            "@KEY A\nZhe first record.\n@KEY B\nThe second record.\n@KEY C\nThe third record.\n");
}

// A click as the first thing the user does (no key typed yet) counts:
// "Quit" ends the program.
TEST_P(RealTerminal, FirstClickOnQuitEndsTheProgram) {
  XTerminal t(GetParam());
  ASSERT_TRUE(t.LoadData(kThree));
  ASSERT_TRUE(t.Start({.args = {"--mouse"}}));
  ASSERT_TRUE(t.ExpectCells(Cells{false}.Menu(1), "the menu"));
  ASSERT_TRUE(t.Click(16, 39, 1));
  ASSERT_TRUE(t.WaitExit());
  EXPECT_EQ(t.exit_status(), 0);
  ExpectPlainKeysAfterExit(t);
  ExpectNoParseErrors(t);
}

// With COLORTERM=truecolor the cells are the VGA colours, whatever the
// terminal's palette says.
TEST_P(RealTerminal, TruecolorDrawsTheVgaColours) {
  XTerminal t(GetParam());
  const Cells at{true};
  ASSERT_TRUE(t.LoadData(kThree));
  ASSERT_TRUE(t.Start({.truecolor = true}));
  ASSERT_TRUE(t.ExpectCells(at.Menu(1), "the menu in VGA colours"));
  EXPECT_TRUE(ExpectMenuFrameDrawn(t, {0xFF, 0xFF, 0xFF}, at.c(kCyan)));
  ASSERT_TRUE(t.Keys({"F1"}));
  ASSERT_TRUE(t.ExpectCells(at.About(13), "the about screen in VGA blue"));
  ASSERT_TRUE(t.Keys({"Return"}));
  ASSERT_TRUE(t.ExpectCells(at.Menu(1), "the menu again"));
  ASSERT_TRUE(t.Keys({"Escape"}));
  ASSERT_TRUE(t.WaitExit());
  EXPECT_EQ(t.exit_status(), 0);
  ExpectPlainKeysAfterExit(t);
  ExpectNoParseErrors(t);
  EXPECT_EQ(t.DumpData(),
            "@KEY A\nThe first record.\n@KEY B\nThe second record.\n@KEY C\nThe third record.\n");
}

// In the C locale (plain ASCII: xterm is then not in UTF-8 mode) the frame
// is still drawn with lines, from the terminal's line-drawing set.
TEST(RealXterm, CLocaleMenuFrameIsDrawnWithLines) {
  const std::string missing = MissingTools(Terminal::kXterm);
  if (!missing.empty()) GTEST_SKIP() << "real-terminal tests skipped: " << missing;
  XTerminal t(Terminal::kXterm);
  const Cells at{false};
  ASSERT_TRUE(t.LoadData(kThree));
  ASSERT_TRUE(t.Start({.env = {{"LANG", "C"}, {"LC_ALL", "C"}}}));
  ASSERT_TRUE(t.ExpectCells(at.Menu(1), "the menu in the C locale"));
  EXPECT_TRUE(ExpectMenuFrameDrawn(t, XTerminal::Palette(15), at.c(kCyan)));
  ASSERT_TRUE(t.Keys({"Escape"}));
  ASSERT_TRUE(t.WaitExit());
  EXPECT_EQ(t.exit_status(), 0);
}

// In GNU screen as Debian sets it up (no background-colour-erase, no
// alternate screen) in an xterm whose own background is white: every cell
// the program means black is black, outside its windows too (the menu's
// surroundings, round the list, row 25 after "OPENING FILE" went), and the
// end leaves the window blank in the terminal's own colours with the
// cursor on row 1, not the last frame.
TEST(RealXterm, InGnuScreenBlackIsBlackAndTheEndLeavesAClearWindow) {
  const std::string missing = MissingTools(Terminal::kXterm, {"screen"});
  if (!missing.empty()) GTEST_SKIP() << "real-terminal tests skipped: " << missing;
  XTerminal t(Terminal::kXterm);
  const Cells at{false};
  const Rgb white{0xFF, 0xFF, 0xFF};
  const Rgb black = at.c(kBlack);
  ASSERT_TRUE(t.LoadData(kThree));
  ASSERT_TRUE(t.Start({.command = {TQ_RT_IN_GNU_SCREEN, TQ_RT_PROGRAM}, .background = white}));
  std::vector<XTerminal::CellIs> menu = at.Menu(1);
  for (const auto& [row, col] : {std::pair{1, 80}, {25, 1}, {25, 80}, {21, 40}, {10, 10}})
    menu.push_back({row, col, black});
  ASSERT_TRUE(t.ExpectCells(menu, "the menu on black"));
  ASSERT_TRUE(t.Keys({"Return"}));
  std::vector<XTerminal::CellIs> list = at.List(1);
  for (const auto& [row, col] : {std::pair{15, 15}, {13, 19}, {18, 62}, {25, 40}, {25, 2}})
    list.push_back({row, col, black});
  ASSERT_TRUE(t.ExpectCells(list, "the list on black"));
  ASSERT_TRUE(t.Keys({"Escape"}));
  ASSERT_TRUE(t.ExpectCells(menu, "the menu again"));
  ASSERT_TRUE(t.Keys({"Escape"}));

  // The window after the end: only the cursor on row 1, column 1 (drawn in
  // the cursor's colour); the frame's cells and the last cursor place
  // (row 12, column 52) in the terminal's background.
  std::vector<XTerminal::CellIs> clear = {{1, 1, XTerminal::Palette(7)}};
  for (const auto& [row, col] :
       {std::pair{1, 2}, {2, 30}, {3, 22}, {12, 35}, {12, 52}, {14, 14}, {25, 80}})
    clear.push_back({row, col, white});
  ASSERT_TRUE(t.ExpectCells(clear, "a clear window after the end"));
  ASSERT_TRUE(t.Keys({"Return"}));  // ends the window and screen
  ASSERT_TRUE(t.WaitExit());
  EXPECT_EQ(t.exit_status(), 0);
  std::ifstream ended(t.dir() + "/ended");
  int status = -1;
  ended >> status;
  EXPECT_EQ(status, 0);
}

// A bar cursor set before the run is a bar after it: the program asks the
// terminal for its cursor style at start and gives that back, also after
// the form showed its own cursors.
TEST(RealXterm, CursorStyleSetBeforeTheRunIsGivenBack) {
  const std::string missing = MissingTools(Terminal::kXterm);
  if (!missing.empty()) GTEST_SKIP() << "real-terminal tests skipped: " << missing;
  XTerminal t(Terminal::kXterm);
  const Cells at{false};
  ASSERT_TRUE(t.LoadData(kThree));
  ASSERT_TRUE(t.Start({.command = {TQ_RT_CURSOR_STYLE, TQ_RT_PROGRAM}}));
  ASSERT_TRUE(t.ExpectCells(at.Menu(1), "the menu"));
  ASSERT_TRUE(t.Keys({"Return"}));
  ASSERT_TRUE(t.ExpectCells(at.List(1), "the list"));
  ASSERT_TRUE(t.Keys({"Return"}));
  ASSERT_TRUE(t.ExpectCells(at.Form(), "the form"));
  ASSERT_TRUE(t.Keys({"Insert", "Insert", "ctrl+Escape"}));  // both cursor shapes shown
  ASSERT_TRUE(t.ExpectCells(at.List(1), "the list again"));
  ASSERT_TRUE(t.Keys({"Escape"}));
  ASSERT_TRUE(t.ExpectCells(at.Menu(1), "the menu again"));
  ASSERT_TRUE(t.Keys({"Escape"}));
  ASSERT_TRUE(t.WaitExit());
  EXPECT_EQ(t.exit_status(), 0);
  auto read = [&](const char* name) {
    std::ifstream in(t.dir() + "/" + name);
    std::string line;
    std::getline(in, line);
    return line;
  };
  EXPECT_EQ(read("cursor.before"), "6 q 2");
  EXPECT_EQ(read("cursor.after"), "6 q 2");
}

// The checks of the terminal's state after the end can fail: a command
// that leaves the key reporting modes on and the echo off is caught.
TEST_P(RealTerminal, ModesLeftBehindAreSeen) {
  XTerminal t(GetParam());
  // Four cyan cells first: keys are typed once the terminal has drawn them
  // (kitty, still starting, can take later modifiers for earlier keys).
  ASSERT_TRUE(
      t.Start({.command = {"sh", "-c",
                           "printf '\\033[46m    \\033[0m\\033[>4;2m\\033[?1h\\033=\\033[>1u'; "
                           "stty -echo"}}));
  ASSERT_TRUE(t.ExpectCellColour(1, 2, XTerminal::Palette(6), "the cyan cells"));
  EXPECT_FALSE(t.WaitExit());
  std::string hex;
  ASSERT_TRUE(t.Probe({"x", "Escape", "ctrl+a", "Up", "KP_Multiply", "Return", "period"}, &hex));
  EXPECT_NE(hex, "78 1b 01 1b 5b 41 2a 0d");
  std::printf("%s sends after the modes were left on: %s\n", TerminalName(GetParam()), hex.c_str());
}

// --- Inside tmux and GNU screen, in Debian's xterm ----------------------
// What the README says of the two multiplexers, seen: tmux's status line
// takes a row, tmux passes Ctrl-Enter on with extended keys but Ctrl-Esc as
// a bare Esc, and where xterm sends Alt as an 8-bit character (its
// metaSendsEscape off, as installed: the program's request to switch it on
// reaches the multiplexer, not xterm) the Alt fallbacks type characters.

// A tmux server of the test's own (its socket in the working directory),
// ended with the test whatever the program did.
class Tmux {
 public:
  explicit Tmux(const XTerminal& t)
      : socket_(t.dir() + "/tmux.sock"), conf_(t.dir() + "/tmux.conf") {}
  ~Tmux() { RunCommand({"tmux", "-S", socket_, "kill-server"}, {}, 5000); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;
  // The command that opens the program in a new session, with these lines
  // as tmux's configuration (and no other: no ~/.tmux.conf, no
  // /etc/tmux.conf).
  std::vector<std::string> Command(const std::string& conf_lines) const {
    std::ofstream(conf_) << conf_lines;
    return {"tmux", "-S", socket_, "-f", conf_, "new-session", TQ_RT_PROGRAM};
  }
  Ran Run(const std::vector<std::string>& args) const {
    std::vector<std::string> cmd = {"tmux", "-S", socket_};
    cmd.insert(cmd.end(), args.begin(), args.end());
    return RunCommand(cmd, {}, 5000);
  }

 private:
  std::string socket_, conf_;
};

// GNU screen with its sockets in a private folder of the test's, as
// Debian installs it (/etc/screenrc read; no ~/.screenrc).
class Screen {
 public:
  explicit Screen(const XTerminal& t) : dir_(t.dir() + "/screens") { ::mkdir(dir_.c_str(), 0700); }
  ~Screen() { RunCommand({"screen", "-S", "tq", "-X", "quit"}, {"SCREENDIR=" + dir_}, 5000); }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;
  std::vector<std::string> Command() const {
    return {"env", "SCREENDIR=" + dir_, "screen", "-S", "tq", TQ_RT_PROGRAM};
  }

 private:
  std::string dir_;
};

#define SKIP_WITHOUT(...)                                                             \
  do {                                                                                \
    const std::string missing = MissingTools(Terminal::kXterm, {__VA_ARGS__});        \
    if (!missing.empty()) GTEST_SKIP() << "real-terminal tests skipped: " << missing; \
  } while (0)

// Longer than tmux's escape-time (500 ms) and screen's maptimeout (300 ms).
constexpr useconds_t kMultiplexerEscapeWaitUs = 800000;

// Menu, Enter, Enter: the form of record A, the cursor on its first cell.
::testing::AssertionResult OpenFormA(XTerminal& t, const Cells& at) {
  if (auto r = t.ExpectCells(at.Menu(1), "the menu"); !r) return r;
  if (auto r = t.Keys({"Return"}); !r) return r;
  if (auto r = t.ExpectCells(at.List(1), "the list"); !r) return r;
  if (auto r = t.Keys({"Return"}); !r) return r;
  return t.ExpectCells(at.Form(), "A's form");
}

// Esc back to the menu and Esc again to end, each once the screen before
// shows (tmux holds an Esc for its escape-time, and two Escs inside it
// reach the program together, as Alt-Esc).
void EndFromTheList(XTerminal& t, const Cells& at) {
  ASSERT_TRUE(t.Keys({"Escape"}));
  ASSERT_TRUE(t.ExpectCells(at.Menu(1), "Esc returns to the menu"));
  ASSERT_TRUE(t.Keys({"Escape"}));
  ASSERT_TRUE(t.WaitExit());
  EXPECT_EQ(t.exit_status(), 0);
}

// tmux's status line takes the last row: the program sees 80x24 and says
// it is too small, until `set -g status off` gives it the 25th row.
TEST(RealXtermTmux, TheMenuNeedsTheStatusLineOff) {
  SKIP_WITHOUT("tmux");
  XTerminal t(Terminal::kXterm);
  const Cells at{false};
  Tmux tmux(t);
  ASSERT_TRUE(t.LoadData(kThree));
  ASSERT_TRUE(t.Start({.command = tmux.Command("")}));
  const std::string too_small = "Terminal too small: 80 columns by 24 rows.";
  std::string pane;
  for (int i = 0; i < 100 && pane.find(too_small) == std::string::npos; ++i) {
    usleep(100000);
    pane = tmux.Run({"capture-pane", "-p", "-J"}).out;
  }
  EXPECT_NE(pane.find(too_small), std::string::npos) << pane;
  ASSERT_EQ(tmux.Run({"set", "-g", "status", "off"}).status, 0);
  ASSERT_TRUE(t.ExpectCells(at.Menu(1), "the menu once the status line is off"));
  ASSERT_TRUE(t.Keys({"Escape"}));
  ASSERT_TRUE(t.WaitExit());
  EXPECT_EQ(t.exit_status(), 0);
}

// With `set -s extended-keys on`, Ctrl-Enter and Ctrl with keypad Enter
// store the text; Ctrl-Esc arrives as a bare Esc, which undoes the change
// and leaves the form open. Keypad * inserts a blank.
TEST(RealXtermTmux, ExtendedKeysBringCtrlEnterButCtrlEscArrivesAsEsc) {
  SKIP_WITHOUT("tmux");
  XTerminal t(Terminal::kXterm);
  const Cells at{false};
  Tmux tmux(t);
  ASSERT_TRUE(t.LoadData(kThree));
  ASSERT_TRUE(t.Start({.command = tmux.Command("set -g status off\nset -s extended-keys on\n")}));
  ASSERT_TRUE(OpenFormA(t, at));
  ASSERT_TRUE(t.Keys({"Z", "ctrl+Return"}));
  ASSERT_TRUE(t.ExpectCells({{14, 30, at.c(kGrey)}}, "Ctrl-Enter stores and closes the form"));
  ASSERT_TRUE(t.Keys({"Return"}));
  ASSERT_TRUE(t.ExpectCells(at.Form(), "A's form again"));
  // Y over the Z, then Ctrl-Esc: as Esc it undoes the Y (the cursor stays
  // in column 2) and the form stays open for the W; as Ctrl-Esc it would
  // have closed the form, and the W gone to the list. The W waits out
  // tmux's escape-time (500 ms), within which tmux sends an Esc and the
  // next key together, as Alt with that key.
  ASSERT_TRUE(t.Keys({"Y", "ctrl+Escape"}));
  usleep(kMultiplexerEscapeWaitUs);
  ASSERT_TRUE(t.Keys({"W", "ctrl+KP_Enter"}));
  ASSERT_TRUE(t.ExpectCells({{14, 30, at.c(kGrey)}}, "Ctrl with keypad Enter stores"));
  ASSERT_TRUE(t.Keys({"Return"}));
  ASSERT_TRUE(t.ExpectCells(at.Form(), "A's form a third time"));
  ASSERT_TRUE(t.Keys({"KP_Multiply", "ctrl+j"}));
  ASSERT_TRUE(t.ExpectCells({{14, 30, at.c(kGrey)}}, "Ctrl-J stores"));
  EndFromTheList(t, at);
  EXPECT_EQ(t.DumpData(),
            "@KEY A\n ZWe first record.\n@KEY B\nThe second record.\n@KEY C\nThe third record.\n");
}

// Without extended keys Ctrl-Enter arrives as Enter (the cursor goes to
// the next line); Ctrl-J and Ctrl with keypad Enter (xterm's SS3 5 M,
// passed on) store. xterm sends Alt as an 8-bit
// character: Alt-e types å, and Alt-Esc reaches the program as nothing.
TEST(RealXtermTmux, WithoutExtendedKeysCtrlEnterIsEnterAndAltTypesCharacters) {
  SKIP_WITHOUT("tmux");
  XTerminal t(Terminal::kXterm);
  const Cells at{false};
  Tmux tmux(t);
  ASSERT_TRUE(t.LoadData(kThree));
  ASSERT_TRUE(t.Start({.command = tmux.Command("set -g status off\n")}));
  ASSERT_TRUE(OpenFormA(t, at));
  ASSERT_TRUE(t.Keys({"ctrl+Return", "X", "ctrl+j"}));
  ASSERT_TRUE(t.ExpectCells({{14, 30, at.c(kGrey)}}, "Ctrl-J stores and closes the form"));
  ASSERT_TRUE(t.Keys({"Return"}));
  ASSERT_TRUE(t.ExpectCells(at.Form(), "A's form again"));
  // Had Alt-Esc closed the form unwritten, the å would not be stored.
  ASSERT_TRUE(t.Keys({"alt+e", "alt+Escape", "ctrl+KP_Enter"}));
  ASSERT_TRUE(t.ExpectCells({{14, 30, at.c(kGrey)}}, "Ctrl with keypad Enter stores"));
  EndFromTheList(t, at);
  EXPECT_EQ(t.DumpData(),
            "@KEY A\nåhe first record.\nX\n@KEY B\nThe second record.\n@KEY C\nThe third "
            "record.\n");
}

// With xterm's metaSendsEscape on (XTerm*metaSendsEscape: true), the Alt
// fallbacks work inside tmux: Alt-Esc closes the form unwritten, Alt-*
// inserts a blank.
TEST(RealXtermTmux, AltFallbacksWorkWhenXtermSendsAltAsEsc) {
  SKIP_WITHOUT("tmux");
  XTerminal t(Terminal::kXterm);
  const Cells at{false};
  Tmux tmux(t);
  ASSERT_TRUE(t.LoadData(kThree));
  ASSERT_TRUE(t.Start({.command = tmux.Command("set -g status off\n"),
                       .xterm_resources = {"*metaSendsEscape: true"}}));
  ASSERT_TRUE(OpenFormA(t, at));
  ASSERT_TRUE(t.Keys({"Y", "alt+Escape"}));
  ASSERT_TRUE(t.ExpectCells({{14, 30, at.c(kGrey)}}, "Alt-Esc closes the form"));
  ASSERT_TRUE(t.Keys({"Return"}));
  ASSERT_TRUE(t.ExpectCells(at.Form(), "A's form again"));
  ASSERT_TRUE(t.Keys({"alt+asterisk", "ctrl+j"}));
  ASSERT_TRUE(t.ExpectCells({{14, 30, at.c(kGrey)}}, "Ctrl-J stores"));
  EndFromTheList(t, at);
  EXPECT_EQ(t.DumpData(),
            "@KEY A\n The first record.\n@KEY B\nThe second record.\n@KEY C\nThe third record.\n");
}

// GNU screen as Debian installs it leaves all 25 rows to the program. It
// passes neither Ctrl-Enter (Enter) nor Ctrl-Esc (Esc); Ctrl-J and Ctrl
// with keypad Enter store, keypad * inserts a blank. xterm's 8-bit Alt:
// Alt-e types å, while Alt-Esc (0x9B) still closes the form.
TEST(RealXtermScreen, CtrlEnterIsEnterCtrlEscIsEscAndAltTypesCharacters) {
  SKIP_WITHOUT("screen");
  XTerminal t(Terminal::kXterm);
  const Cells at{false};
  Screen screen(t);
  ASSERT_TRUE(t.LoadData(kThree));
  ASSERT_TRUE(t.Start({.command = screen.Command()}));
  ASSERT_TRUE(OpenFormA(t, at));
  ASSERT_TRUE(t.Keys({"ctrl+Return", "X", "ctrl+j"}));
  ASSERT_TRUE(t.ExpectCells({{14, 30, at.c(kGrey)}}, "Ctrl-J stores and closes the form"));
  ASSERT_TRUE(t.Keys({"Return"}));
  ASSERT_TRUE(t.ExpectCells(at.Form(), "A's form again"));
  ASSERT_TRUE(t.Keys({"alt+e", "KP_Multiply", "ctrl+KP_Enter"}));
  ASSERT_TRUE(t.ExpectCells({{14, 30, at.c(kGrey)}}, "Ctrl with keypad Enter stores"));
  ASSERT_TRUE(t.Keys({"Return"}));
  ASSERT_TRUE(t.ExpectCells(at.Form(), "A's form a third time"));
  // Ctrl-Esc as Esc undoes the Y and leaves the form open for the W, which
  // waits out screen's maptimeout (300 ms) after the Esc.
  ASSERT_TRUE(t.Keys({"Y", "ctrl+Escape"}));
  usleep(kMultiplexerEscapeWaitUs);
  ASSERT_TRUE(t.Keys({"W", "ctrl+j"}));
  ASSERT_TRUE(t.ExpectCells({{14, 30, at.c(kGrey)}}, "Ctrl-J stores again"));
  ASSERT_TRUE(t.Keys({"Return"}));
  ASSERT_TRUE(t.ExpectCells(at.Form(), "A's form a fourth time"));
  ASSERT_TRUE(t.Keys({"V", "alt+Escape"}));
  ASSERT_TRUE(t.ExpectCells({{14, 30, at.c(kGrey)}}, "Alt-Esc closes the form"));
  EndFromTheList(t, at);
  EXPECT_EQ(t.DumpData(),
            "@KEY A\nåWhe first record.\nX\n@KEY B\nThe second record.\n@KEY C\nThe third "
            "record.\n");
}

INSTANTIATE_TEST_SUITE_P(Terminals, RealTerminal,
                         ::testing::Values(Terminal::kXterm, Terminal::kKitty),
                         [](const auto& p) { return std::string(TerminalName(p.param)); });

}  // namespace
}  // namespace tq::rt
