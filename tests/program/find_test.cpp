// Ctrl-F and F3 in the record list and the form on a real terminal: the
// find box, the search over the records in key order from the highlighted
// one, the form opened on the page of the place with the place highlighted
// until the next key, the find inside the form that keeps the edit and its
// undo, the matching rules, the notice for words not found, and the keys as
// xterm and the Linux console send them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/program/harness.h"
#include "tests/program/screens.h"

namespace tq::e2e {
namespace {

constexpr int kPlace = 0x73;  // the found place: highlight reverse of the form's colour
constexpr Rect kFindBox{11, 16, 13, 65};

// A source with one record per key; lines not given are "KEY line N".
std::string Source(const std::map<char, std::map<int, std::string>>& records) {
  std::string s;
  for (const auto& [key, lines] : records) {
    s += std::string("@KEY ") + key + "\n";
    for (int n = 1; n <= 200; ++n) {
      const auto it = lines.find(n);
      s += (it != lines.end() ? it->second : std::string(1, key) + " line " + std::to_string(n)) +
           "\n";
    }
  }
  return s;
}

::testing::AssertionResult OpenList(Session& s, std::string_view source, StartOptions o = {}) {
  auto loaded = s.LoadData(source);
  if (!loaded) return loaded;
  auto started = s.Start(AtMenuDate(std::move(o)));
  if (!started) return started;
  auto menu = ExpectMenu(s, 1, kMenuDate);
  if (!menu) return menu;
  auto settled = s.Settle();
  if (!settled) return settled;
  s.Press(Key::kEnter);
  return s.Settle();
}

void CtrlF(Session& s) { s.PressChar('f', kCtrl); }

// Types the words into the find box and presses Enter.
::testing::AssertionResult Find(Session& s, std::string_view words) {
  CtrlF(s);
  auto box = s.ExpectText(12, 18, "Find:");
  if (!box) return box;
  s.Type(words);
  s.Press(Key::kEnter);
  return s.Settle();
}

// The form shows the record `key` with the view from text line `first`.
::testing::AssertionResult FormOn(Session& s, char key, int first) {
  const std::string line = std::string(1, key) + " line " + std::to_string(first);
  if (s.Text(1, 32, 1) != std::string(1, key)) return ::testing::AssertionFailure() << s.RowText(1);
  const std::string row = s.Text(5, 3, 76);
  if (row.find(std::to_string(first)) == std::string::npos && row.rfind(line, 0) != 0)
    return ::testing::AssertionFailure() << "row 5: " << row;
  return ::testing::AssertionSuccess();
}

// The cells of row, columns [col, col + len) in the found place's colour,
// and those just beside them not.
::testing::AssertionResult Highlighted(Session& s, int row, int col, int len) {
  for (int c = col; c < col + len; ++c)
    if (s.Attr(row, c) != kPlace)
      return ::testing::AssertionFailure() << "column " << c << " attr " << s.Attr(row, c);
  if (s.Attr(row, col - 1) == kPlace || s.Attr(row, col + len) == kPlace)
    return ::testing::AssertionFailure() << "highlight runs past the place";
  return ::testing::AssertionSuccess();
}

int PlaceCells(Session& s) {
  int n = 0;
  for (int r = 5; r <= 24; ++r)
    for (int c = 3; c <= 78; ++c) n += s.Attr(r, c) == kPlace;
  return n;
}

TEST(FindInList, FindsTheNextRecordAndOpensItsFormOnThePlace) {
  Session s;
  ASSERT_TRUE(OpenList(s, Source({{'A', {{3, "Jonah in A"}}},
                                  {'B', {}},
                                  {'C', {{45, "The whale took jonah down."}}}})));
  // The box: prefilled with nothing the first time, in the list's colours.
  CtrlF(s);
  ASSERT_TRUE(s.ExpectScreen(kFindBox, 0x70,
                             "╔" + Repeat("═", 48) + "╗|\n" + "║ Find: {07:" + Repeat(" ", 40) +
                                 "} ║|\n" + "╚" + Repeat("═", 48) + "╝|\n"));
  EXPECT_EQ(s.cursor_row(), 12);
  EXPECT_EQ(s.cursor_col(), 24);
  s.Type("JONAH");
  s.Press(Key::kEnter);
  ASSERT_TRUE(s.Settle());
  // From the record after the highlighted A: C, on the page of line 45
  // (lines 41-60, as two Page Downs show them), the cursor on the J.
  ASSERT_TRUE(FormOn(s, 'C', 41));
  EXPECT_EQ(s.Text(9, 3, 26), "The whale took jonah down.");
  EXPECT_EQ(s.cursor_row(), 9);
  EXPECT_EQ(s.cursor_col(), 18);
  EXPECT_TRUE(Highlighted(s, 9, 18, 5));
  // The highlight lasts until the next key.
  s.Press(Key::kRight);
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(PlaceCells(s), 0);
  EXPECT_EQ(s.cursor_col(), 19);
  // Back on the list the bar is on C; F3 finds the same words again from
  // there, wrapping round to A, without asking.
  s.Press(Key::kEsc);
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(s.Text(16, 42, 3), " C ");  // the last page: B, then C
  EXPECT_EQ(s.Attr(16, 43), 0x07);
  s.Press(Key::kF3);
  ASSERT_TRUE(s.Settle());
  ASSERT_TRUE(FormOn(s, 'A', 1));
  EXPECT_EQ(s.cursor_row(), 7);
  EXPECT_EQ(s.cursor_col(), 3);
  EXPECT_TRUE(Highlighted(s, 7, 3, 5));
  s.Press(Key::kEsc);
  ASSERT_TRUE(s.Settle());
  // Ctrl-F again: the box is prefilled with the last words, shown
  // selected; a typed character replaces them, and Esc closes the box
  // changing nothing.
  CtrlF(s);
  ASSERT_TRUE(s.ExpectText(12, 24, "JONAH"));
  EXPECT_EQ(s.Attr(12, 24), 0x70);
  s.Type("x");
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(s.Text(12, 24, 6), "x     ");
  s.Press(Key::kEsc);
  ASSERT_TRUE(s.Settle());
  EXPECT_NE(s.Text(12, 18, 5), "Find:");
  EXPECT_EQ(s.Text(1, 32, 1), " ");  // no form opened
  EXPECT_EQ(s.Attr(15, 43), 0x07);   // the bar on A
  s.Press(Key::kF3);                 // still the last words found: after A, C holds them
  ASSERT_TRUE(s.Settle());
  ASSERT_TRUE(FormOn(s, 'C', 41));
}

TEST(FindInList, TheHighlightedRecordComesLastAndNotFoundBeepsWithANotice) {
  Session s;
  ASSERT_TRUE(OpenList(s, Source({{'A', {{150, "only here"}}}, {'B', {}}})));
  ASSERT_TRUE(Find(s, "only here"));
  ASSERT_TRUE(FormOn(s, 'A', 141));
  EXPECT_TRUE(Highlighted(s, 14, 3, 9));
  s.Press(Key::kEsc);
  ASSERT_TRUE(s.Settle());

  const int bells = s.bells();
  ASSERT_TRUE(Find(s, "nowhere"));
  EXPECT_EQ(s.bells(), bells + 1);
  ASSERT_TRUE(s.ExpectScreen(kFindBox, 0x70,
                             "╔" + Repeat("═", 48) + "╗|\n" + "║" + Repeat(" ", 14) +
                                 "\"nowhere\" not found" + Repeat(" ", 15) + "║|\n" + "╚" +
                                 Repeat("═", 48) + "╝|\n"));
  // The next key closes the notice and does nothing else.
  s.Press(Key::kDown);
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(s.RowText(12).find("not found"), std::string::npos);
  EXPECT_EQ(s.Text(15, 42, 3), " Ai");
  EXPECT_EQ(s.Attr(15, 43), 0x07);
}

TEST(FindInForm, MovesOnlyTheViewAndCursorAndKeepsTheEditAndItsUndo) {
  Session s;
  ASSERT_TRUE(OpenList(s, Source({{'A',
                                   {{1, "first line"},
                                    {10, "Words at the end of this line run on to the great"},
                                    {11, "FISH of the story; the Élie fish again."},
                                    {90, "Another great fish further on."}}}})));
  s.Press(Key::kEnter);
  ASSERT_TRUE(s.Settle());
  s.Type("X");  // an edit: the cursor is now on line 1, column 2
  ASSERT_TRUE(s.Settle());
  // Blanks match any run of blanks, a line end included; capitals match
  // small letters, code page 437 ones too.
  ASSERT_TRUE(Find(s, "great  fish"));
  EXPECT_EQ(s.cursor_row(), 14);
  EXPECT_EQ(s.cursor_col(), 47);
  EXPECT_TRUE(Highlighted(s, 14, 47, 32));  // "great" and the blanks to the line's end
  EXPECT_TRUE(Highlighted(s, 15, 3, 4));    // "FISH"
  EXPECT_EQ(s.Text(5, 3, 10), "Xirst line");
  // F3: the next place after the cursor, on another page.
  s.Press(Key::kF3);
  ASSERT_TRUE(s.Settle());
  ASSERT_TRUE(FormOn(s, 'A', 81));
  EXPECT_EQ(s.cursor_row(), 14);
  EXPECT_EQ(s.cursor_col(), 11);
  EXPECT_TRUE(Highlighted(s, 14, 11, 10));
  // F3 never leaves the record: past the last place it wraps to the first.
  s.Press(Key::kF3);
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(s.Text(14, 3, 8), "Words at");
  EXPECT_EQ(s.cursor_row(), 14);
  EXPECT_EQ(s.cursor_col(), 47);
  EXPECT_EQ(s.Text(1, 32, 1), "A");
  ASSERT_TRUE(Find(s, "éLIE"));
  EXPECT_EQ(s.cursor_row(), 15);
  EXPECT_EQ(s.cursor_col(), 26);
  EXPECT_TRUE(Highlighted(s, 15, 26, 4));
  // Esc still undoes the edit made before the finds, and a second Esc
  // leaves without writing.
  s.Press(Key::kEsc);
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(s.Text(5, 3, 10), "first line");
  s.Press(Key::kEsc);
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(s.Text(15, 23, 19), "Press Enter to Read");
  s.Press(Key::kEnter);  // read again from the file: nothing was written
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(s.Text(5, 3, 11), "first line ");
}

TEST(FindKeys, ReachTheProgramInEachTerminalAndLeaveOtherScreensAlone) {
  // F3 as each terminal sends it, and keypad * with its own meaning (it
  // inserts a blank in the form) where it shares a spelling with F3.
  struct Row {
    const char* term;
    std::string f3;
    std::string pad_star;
  };
  const std::vector<Row> rows = {
      {"xterm-256color", "\x1bOR", "\x1bOj"},
      {"screen-256color", "\x1bOR", "\x1bOj"},  // tmux passes xterm's spellings
      {"linux", "\x1b[[C", "\x1bOR"},           // the console's application keypad
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.term);
    Session s;
    ASSERT_TRUE(OpenList(s, Source({{'A', {{1, "abc"}, {30, "needle"}}}}), {.term = row.term}));
    ASSERT_TRUE(Find(s, "needle"));
    ASSERT_TRUE(FormOn(s, 'A', 21));
    s.SendBytes(row.pad_star);  // a blank inserted at the cursor
    ASSERT_TRUE(s.Settle());
    EXPECT_EQ(s.Text(14, 3, 7), " needle");
    s.Press(Key::kEsc);  // undone
    ASSERT_TRUE(s.Settle());
    EXPECT_EQ(s.Text(14, 3, 7), "needle ");
    s.Press(Key::kPageUp, kCtrl);
    ASSERT_TRUE(s.Settle());
    s.SendBytes(row.f3);
    ASSERT_TRUE(s.Settle());
    EXPECT_EQ(s.cursor_row(), 14);
    EXPECT_TRUE(Highlighted(s, 14, 3, 6));
    s.SendBytes("\x06");  // Ctrl-F: the box, prefilled
    ASSERT_TRUE(s.ExpectText(12, 24, "needle"));
    s.Press(Key::kEsc);
    ASSERT_TRUE(s.Settle());
  }
  // The main menu keeps its beep for them and opens no box.
  Session s;
  ASSERT_TRUE(s.LoadData(kTwoRecords));
  ASSERT_TRUE(StartAtMenu(s));
  for (int i = 0; i < 2; ++i) {
    const int bells = s.bells();
    if (i == 0) CtrlF(s);
    else s.Press(Key::kF3);
    ASSERT_TRUE(s.Settle());
    EXPECT_EQ(s.bells(), bells + 1);
    EXPECT_NE(s.Text(12, 18, 5), "Find:");
    EXPECT_EQ(HighlightedItem(s), 1);
  }
}

}  // namespace
}  // namespace tq::e2e
