// What the program switches on for what the terminal answers at start
// (kitty's answers, libvterm's, none at all), synchronized output, and
// the mouse of --mouse and TALEQUARRY_MOUSE=1 as SGR reports: a click
// chooses a menu item or places the form's cursor, the wheel moves the
// list's bar and the form's cursor by three lines.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "tests/program/harness.h"
#include "tests/program/screens.h"

namespace tq::e2e {
namespace {

bool Has(const std::string& bytes, std::string_view part) {
  return bytes.find(part) != std::string::npos;
}

size_t Count(const std::string& bytes, std::string_view part) {
  size_t n = 0;
  for (size_t at = bytes.find(part); at != std::string::npos; at = bytes.find(part, at + 1)) ++n;
  return n;
}

// SGR mouse reports for the cell at row, col.
std::string Click(int row, int col) {
  const std::string cell = std::to_string(col) + ";" + std::to_string(row);
  return "\x1b[<0;" + cell + "M\x1b[<0;" + cell + "m";
}
std::string WheelDown(int row, int col) {
  return "\x1b[<65;" + std::to_string(col) + ";" + std::to_string(row) + "M";
}
std::string WheelUp(int row, int col) {
  return "\x1b[<64;" + std::to_string(col) + ";" + std::to_string(row) + "M";
}

TEST(TerminalModes, SwitchedOnForWhatTheTerminalAnswers) {
  struct Case {
    const char* who;
    Answers answers;
    bool kitty, modify_other_keys, synchronized;
  } cases[] = {
      {"kitty", Answers::kKitty, true, false, true},
      {"libvterm: device attributes and the modes it knows", Answers::kEmulator, false, true,
       false},
      // After the wait only what every terminal takes.
      {"a terminal that answers nothing", Answers::kNone, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    Session s;
    ASSERT_TRUE(StartAtMenu(s, {.answers = c.answers}));
    s.Press(Key::kDown);
    ASSERT_TRUE(s.Settle());
    EXPECT_EQ(HighlightedItem(s), 2);
    s.Press(Key::kEsc);
    ASSERT_TRUE(s.WaitExit());
    EXPECT_EQ(s.exit_status(), 0);
    const std::string& out = s.output();
    EXPECT_TRUE(Has(out, "\x1b[?u\x1b[?2026$p"));  // asked first
    EXPECT_EQ(Has(out, "\x1b[>1u"), c.kitty);
    EXPECT_EQ(Has(out, "\x1b[<u"), c.kitty);
    EXPECT_EQ(Has(out, "\x1b[>4;2m"), c.modify_other_keys);
    EXPECT_FALSE(Has(out, "1036h"));  // none of them reports metaSendsEscape
    EXPECT_TRUE(Has(out, "\x1b[?2004h"));
    EXPECT_FALSE(Has(out, "\x1b[?1000h") || Has(out, "\x1b[?1006h"));  // no mouse unasked
    EXPECT_EQ(Has(out, "\x1b[?2026h"), c.synchronized);
    EXPECT_EQ(Count(out, "\x1b[?2026h"), Count(out, "\x1b[?2026l"));
    EXPECT_FALSE(s.alt_screen());
  }
}

// A terminal slow to answer (kitty starting on a loaded machine) gets the
// modes every terminal takes after the wait, and its own when its answers
// come; modifyOtherKeys, which kitty reports as a fault, never.
TEST(TerminalModes, LateAnswersStillCount) {
  Session s;
  ASSERT_TRUE(s.LoadData(kTwoRecords));
  ASSERT_TRUE(s.Start(AtMenuDate({.answers = Answers::kKittyLate})));
  ASSERT_TRUE(ExpectMenu(s, 1, kMenuDate));
  ASSERT_TRUE(s.ExpectThat([&] { return Has(s.output(), "\x1b[?2004h"); }, "modes after the wait"));
  ASSERT_TRUE(s.Settle());
  EXPECT_FALSE(Has(s.output(), "\x1b[>1u"));
  s.SendHeldAnswers();
  ASSERT_TRUE(s.ExpectThat([&] { return Has(s.output(), "\x1b[>1u"); }, "the kitty protocol"));
  ASSERT_TRUE(s.Settle());
  s.ClearOutput();
  s.Press(Key::kDown);
  ASSERT_TRUE(s.Settle());
  EXPECT_TRUE(s.output().starts_with("\x1b[?2026h"));  // synchronized from now on
  s.Press(Key::kEsc);
  ASSERT_TRUE(s.WaitExit());
  EXPECT_TRUE(Has(s.output(), "\x1b[<u"));
  EXPECT_EQ(Count(s.output(), "\x1b[?2004l"), 1u);
  for (const char* never : {"\x1b[>4;2m", "1036h"})
    EXPECT_FALSE(Has(s.output(), never)) << never + 1;
}

// With synchronized output every frame lies between begin and end: the
// menu's highlight moving is one batch.
TEST(TerminalModes, FramesComeWholeWithSynchronizedOutput) {
  Session s;
  ASSERT_TRUE(StartAtMenu(s, {.answers = Answers::kKitty}));
  s.ClearOutput();
  s.Press(Key::kDown);
  ASSERT_TRUE(s.Settle());
  const std::string& out = s.output();
  ASSERT_TRUE(out.starts_with("\x1b[?2026h")) << out.substr(0, 20);
  EXPECT_TRUE(out.ends_with("\x1b[?2026l"));
  EXPECT_EQ(Count(out, "\x1b[?2026h"), 1u);
  s.Press(Key::kEsc);
  ASSERT_TRUE(s.WaitExit());
}

TEST(Mouse, ClickOnAMenuItemChoosesIt) {
  for (const StartOptions& o :
       {StartOptions{.args = {"--mouse"}}, StartOptions{.env = {{"TALEQUARRY_MOUSE", "1"}}},
        StartOptions{.args = {"--mouse"}, .answers = Answers::kKitty}}) {
    Session s;
    ASSERT_TRUE(StartAtMenu(s, o));
    EXPECT_TRUE(Has(s.output(), "\x1b[?1000h\x1b[?1006h"));
    s.SendBytes(Click(12, 44));  // on "Enter Bible TaleQuarry": the list opens
    ASSERT_TRUE(s.ExpectText(15, 23, "Press Enter to Read"));
    ASSERT_TRUE(s.Settle());
    s.Press(Key::kEsc);
    ASSERT_TRUE(ExpectMenu(s, 1, kMenuDate));
    ASSERT_TRUE(s.Settle());
    s.SendBytes(Click(16, 3) + Click(1, 1));  // beside the items: nothing
    ASSERT_TRUE(s.Settle());
    EXPECT_FALSE(s.exited());
    s.SendBytes(Click(16, 40));  // "Quit"
    ASSERT_TRUE(s.WaitExit());
    EXPECT_EQ(s.exit_status(), 0);
    EXPECT_TRUE(Has(s.output(), "\x1b[?1006l\x1b[?1000l"));
  }
}

TEST(Mouse, OffWithoutTheOption) {
  for (const StartOptions& o : {StartOptions{}, StartOptions{.env = {{"TALEQUARRY_MOUSE", "0"}}}}) {
    Session s;
    ASSERT_TRUE(StartAtMenu(s, o));
    s.SendBytes(Click(16, 40) + WheelDown(12, 40));
    ASSERT_TRUE(s.Settle());
    EXPECT_FALSE(s.exited());
    EXPECT_TRUE(ExpectMenu(s, 1, kMenuDate));
    EXPECT_FALSE(Has(s.output(), "?1000h"));
    s.Press(Key::kEsc);
    ASSERT_TRUE(s.WaitExit());
  }
}

// Opens the list of three records A, B, C with the mouse on.
::testing::AssertionResult OpenList(Session& s) {
  auto loaded = s.LoadData(
      "@KEY A\nThe first record.\n@KEY B\nThe second record.\n"
      "@KEY C\nThe third record.\n");
  if (!loaded) return loaded;
  auto started = s.Start(AtMenuDate({.args = {"--mouse"}}));
  if (!started) return started;
  auto menu = s.ExpectThat([&] { return s.Attr(12, 30) == 0x70; }, "the menu");
  if (!menu) return menu;
  auto settled = s.Settle();
  if (!settled) return settled;
  s.Press(Key::kEnter);
  auto list = s.ExpectText(15, 23, "Press Enter to Read");
  if (!list) return list;
  return s.Settle();
}

TEST(Mouse, WheelMovesTheListBarAsThreeDowns) {
  constexpr Rect kList{13, 20, 17, 61};
  Session keys;
  ASSERT_TRUE(OpenList(keys));
  const std::string before = keys.Picture(kList, 0x70);
  for (int i = 0; i < 3; ++i) keys.Press(Key::kDown);
  ASSERT_TRUE(keys.Settle());
  const std::string after = keys.Picture(kList, 0x70);
  ASSERT_NE(after, before);

  Session wheel;
  ASSERT_TRUE(OpenList(wheel));
  wheel.SendBytes(WheelDown(15, 30));
  ASSERT_TRUE(wheel.Settle());
  EXPECT_TRUE(wheel.CheckScreen(kList, 0x70, after));
}

TEST(Mouse, FormClickPlacesTheCursorAndTheWheelMovesItByLines) {
  Session s;
  ASSERT_TRUE(OpenList(s));
  s.Press(Key::kEnter);
  ASSERT_TRUE(s.ExpectText(5, 3, "The first record."));
  ASSERT_TRUE(s.Settle());
  ASSERT_EQ(s.cursor_row(), 5);
  ASSERT_EQ(s.cursor_col(), 3);
  s.SendBytes(Click(10, 20));
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(s.cursor_row(), 10);
  EXPECT_EQ(s.cursor_col(), 20);
  s.SendBytes(WheelDown(7, 7));
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(s.cursor_row(), 13);
  EXPECT_EQ(s.cursor_col(), 20);
  s.SendBytes(WheelUp(7, 7) + WheelUp(7, 7));
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(s.cursor_row(), 7);
  // The frame and the headings are not text: the cursor stays.
  s.SendBytes(Click(3, 15) + Click(12, 2) + Click(12, 79));
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(s.cursor_row(), 7);
  EXPECT_EQ(s.cursor_col(), 20);
  // Typed text lands where the click put the cursor.
  s.SendBytes(Click(5, 7));
  s.Type("XY");
  ASSERT_TRUE(s.ExpectText(5, 3, "The XYrst record."));
  s.Press(Key::kEsc, kCtrl);
  ASSERT_TRUE(s.ExpectText(15, 23, "Press Enter to Read"));
}

// The wheel moves through the text and stops at its ends: it never stores
// the record and leaves the form, as Down in column 1 of the last line does
// (a keyboard rule), whichever column the cursor is in.
TEST(Mouse, FormWheelStopsAtTheEndsOfTheText) {
  for (const int click_col : {3, 20}) {
    Session s;
    ASSERT_TRUE(OpenList(s));
    s.Press(Key::kEnter);
    ASSERT_TRUE(s.ExpectText(5, 3, "The first record."));
    ASSERT_TRUE(s.Settle());
    s.Type("X");
    ASSERT_TRUE(s.ExpectText(5, 3, "Xhe first record."));  // typed over the T
    s.SendBytes(Click(5, click_col));
    std::string notches;
    for (int i = 0; i < 70; ++i) notches += WheelDown(12, 10);  // 210 lines' worth
    s.SendBytes(notches);
    ASSERT_TRUE(s.Settle());
    EXPECT_EQ(s.cursor_row(), 24) << "the last line of the text, at the bottom of the field";
    EXPECT_EQ(s.cursor_col(), click_col);
    EXPECT_NE(s.RowText(3).find("MYTH"), std::string::npos) << "the form is still open";
    s.SendBytes(WheelUp(12, 10) + WheelUp(12, 10));
    ASSERT_TRUE(s.Settle());
    EXPECT_EQ(s.cursor_row(), 18);
    for (int i = 0; i < 70; ++i) s.SendBytes(WheelUp(12, 10));
    ASSERT_TRUE(s.Settle());
    EXPECT_EQ(s.cursor_row(), 5);
    EXPECT_EQ(s.cursor_col(), click_col);
    // Esc undoes the edit, the next leaves the form: nothing was stored.
    s.Press(Key::kEsc);
    ASSERT_TRUE(s.ExpectText(5, 3, "The first record. "));
    s.Press(Key::kEsc);
    ASSERT_TRUE(s.ExpectText(15, 23, "Press Enter to Read"));
    ASSERT_TRUE(s.Settle());
    s.Signal(SIGTERM);
    ASSERT_TRUE(s.WaitExit());
    const std::string dump = s.DumpData();
    EXPECT_NE(dump.find("The first record."), std::string::npos) << dump;
  }
}

}  // namespace
}  // namespace tq::e2e
