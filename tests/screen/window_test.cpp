/*
 * Drives the engine e on the test console con and checks the cells, attributes and cursor that
 * result. A test hands a ScreenDesc to Open and keeps the returned Window: the screen stays up
 * while that object lives, and closing it puts back what it covered. Clearing, showing text,
 * scrolling and menus record a last output, from which the place of a following window is worked
 * out. Rows and columns count from 1, so window positions are turned into screen positions by
 * adding the window's corner and taking off 1.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "screen/engine.h"
#include "screen_fixture.h"
#include "terminal/key_codes.h"

namespace tq::test {
namespace {

// No position is set, so the engine picks the place on opening. Beneath() gives the title the
// window's own attribute.
ScreenDesc Box(int rows, int cols, uint8_t attr, std::string title) {
  ScreenDesc d;
  d.rows = rows;
  d.cols = cols;
  d.colour = Attr(attr);
  d.elements = {Text({.row = 1, .col = 1, .text = std::move(title), .colour = Beneath()})};
  return d;
}

TEST_F(EngineTest, StackedWindowsRestoreExactlyWhatLayBeneath) {
  Pattern();
  // The cursor is hidden further down while the window is open, so the checks at the end show that
  // closing restores its shape and row.
  con.SetCursor(3, 4, CursorShape::kInsert);
  const CellGrid original = con.cells();
  const ScreenDesc a = Box(10, 30, 0x1F, "first");
  const ScreenDesc b = Box(6, 20, 0x4E, "second");
  {
    auto wa = e.Open(a);
    e.HideCursor();
    const Placement pa = e.WindowPosition();
    EXPECT_EQ(pa.top, 2);
    EXPECT_EQ(pa.left, 26);
    EXPECT_EQ(con.Text(2, 26, 30), "first");
    const CellGrid with_a = con.cells();
    // The next window opens one row below this output and just right of its end: 5 + 1 = 6 and 40
    // + 10 = 50. It overlaps columns 50 to 55 of the first window and the pattern beyond, so
    // closing it must bring back both.
    e.SetLastOutput(OutputPos{5, 40, 10});
    {
      auto wb = e.Open(b);
      EXPECT_EQ(e.WindowPosition().top, 6);
      EXPECT_EQ(e.WindowPosition().left, 50);
      EXPECT_EQ(con.AttrAt(6, 50), 0x4E);
      EXPECT_EQ(con.AttrAt(11, 69), 0x4E);
    }
    EXPECT_EQ(con.cells(), with_a);
    EXPECT_EQ(e.WindowPosition().top, 2);  // the first is active again
  }
  EXPECT_FALSE(e.has_screen());
  EXPECT_EQ(con.cells(), original);
  EXPECT_EQ(con.cursor_shape(), CursorShape::kInsert);
  EXPECT_EQ(con.cursor_row(), 3);
}

TEST_F(EngineTest, ClosingAnOuterWindowClosesTheOnesAboveIt) {
  Pattern();
  const CellGrid original = con.cells();
  const ScreenDesc a = Box(10, 30, 0x1F, "a");
  const ScreenDesc b = Box(5, 10, 0x2F, "b");
  // Optionals let the outer window be closed first, which nested scopes could not do.
  std::optional<Engine::Window> wa, wb;
  wa.emplace(e.Open(a));
  wb.emplace(e.Open(b));
  wa.reset();
  EXPECT_FALSE(e.has_screen());
  EXPECT_EQ(con.cells(), original);
  wb.reset();  // already closed: nothing more happens
  EXPECT_EQ(con.cells(), original);
}

TEST_F(EngineTest, TextsRepeatGroupsAndDisplayElements) {
  uint8_t index = 2;
  ScreenDesc d;
  d.rows = 8;
  d.cols = 30;
  d.colour = Attr(0x70);
  d.elements = {
      Repeat(
          {.name = "pairs", .row = 2, .col = 2, .rows_down = 3, .cols_across = 2, .col_step = 10}),
      Text({.row = 2, .col = 2, .text = "ab", .colour = Beneath(), .group = "pairs"}),
      Text({.row = 6, .col = 2, .text = std::string("x\0y", 3), .colour = Beneath()}),
      Text({.row = 6, .col = 28, .text = "cut here", .colour = Beneath()}),
      DisplaySlot({.row = 7, .col = 2, .width = 4, .colour = Attr(0x1E)}),
      Repeat({.name = "keys", .row = 1, .col = 20, .rows_down = 2, .index = &index}),
      DisplaySlot({.row = 1, .col = 20, .width = 3, .colour = Attr(0x2F), .group = "keys"}),
  };
  auto w = e.Open(d);
  const Placement at = e.WindowPosition();
  auto row = [&](int r, int c1, int c2) {
    return con.Text(at.top + r - 1, at.left + c1 - 1, at.left + c2 - 1);
  };
  // Three rows down give rows 2 to 4, and two across with a step of 10 give columns 2 and 12.
  // Column 22 would be a third copy and must stay blank.
  for (int r = 2; r <= 4; ++r) {
    EXPECT_EQ(row(r, 2, 3), "ab");
    EXPECT_EQ(row(r, 12, 13), "ab");
    EXPECT_EQ(row(r, 22, 23), "  ");
  }
  // The explicit length 3 keeps the zero byte in the string; it reads back as a blank and does not
  // end the text.
  EXPECT_EQ(row(6, 2, 4), "x y");
  EXPECT_EQ(row(6, 28, 30), "cut");  // cut at the window's edge
  EXPECT_EQ(con.Text(at.top + 5, at.left + 30, at.left + 30), " ");
  // Display elements: only their attribute until a value is assigned.
  EXPECT_EQ(row(7, 2, 5), "    ");
  EXPECT_EQ(con.AttrAt(at.top + 6, at.left + 1), 0x1E);
  EXPECT_EQ(con.AttrAt(at.top + 1, at.left + 19), 0x2F);
  // Display slots are numbered in element order, a group counting once: 1 is the slot in row 7, 2
  // the one in "keys". Values are cut to the slot's width, here 4.
  e.AssignDisplay(1, "abcdef");
  EXPECT_EQ(row(7, 2, 5), "abcd");
  // A shorter value is filled up with blanks, so nothing of "abcd" is left.
  e.AssignDisplay(1, "z");
  EXPECT_EQ(row(7, 2, 6), "z    ");
  e.AssignDisplay(2, "key");  // at the group's index variable: position 2
  EXPECT_EQ(row(1, 20, 22), "   ");
  EXPECT_EQ(row(2, 20, 22), "key");
  index = 0;  // counts as 1
  e.AssignDisplay(2, "one");
  EXPECT_EQ(row(1, 20, 22), "one");
}

TEST_F(EngineTest, ClearShowAndScroll) {
  Pattern();
  e.ClearRect(3, 5, 2, 4);
  EXPECT_EQ(con.Text(3, 5, 8), "    ");
  EXPECT_NE(con.Text(3, 9, 9), " ");
  EXPECT_EQ(con.AttrAt(3, 5), (3 + 5) & 0x7F);  // override off: attributes kept
  EXPECT_EQ(e.last_output().row, 3);
  EXPECT_EQ(e.last_output().col, 5);
  EXPECT_EQ(e.last_output().width, 4);

  // The background goes into the high four bits: 7 on 0 gives 0x07, and 14 on 1 further down gives
  // 0x1E.
  e.SetColourOverride(7, 0);
  e.ClearRect();
  for (int r = 1; r <= 25; ++r) {
    EXPECT_EQ(con.Text(r), std::string(80, ' '));
    EXPECT_EQ(con.AttrAt(r, 80), 0x07);
  }
  EXPECT_EQ(e.last_output().width, 80);

  e.SetColourOverride(14, 1);
  e.ShowText(24, 3, "Rebuilding");
  EXPECT_EQ(con.Text(24, 3, 12), "Rebuilding");
  EXPECT_EQ(con.AttrAt(24, 3), 0x1E);
  EXPECT_EQ(e.last_output().row, 24);
  EXPECT_EQ(e.last_output().col, 3);
  EXPECT_EQ(e.last_output().width, 10);

  e.ClearColourOverride();
  for (int r = 1; r <= 4; ++r) con.At(r, 1).ch = static_cast<uint8_t>('0' + r);
  // A positive count scrolls up and blanks the freed row, so 1234 becomes 234 and a blank. The -2
  // below then moves that down two rows, and the 4 drops out.
  e.ScrollRect(1, 1, 4, 1, 1);
  EXPECT_EQ(con.Text(1, 1, 1) + con.Text(2, 1, 1) + con.Text(3, 1, 1) + con.Text(4, 1, 1), "234 ");
  e.ScrollRect(1, 1, 4, 1, -2);
  EXPECT_EQ(con.Text(1, 1, 1) + con.Text(2, 1, 1) + con.Text(3, 1, 1) + con.Text(4, 1, 1), "  23");
  // The scrolled rectangle is the last output: a pop-up opens below it.
  e.ScrollRect(15, 42, 2, 3, 1);
  EXPECT_EQ(e.last_output().row, 15);
  EXPECT_EQ(e.last_output().col, 42);
  EXPECT_EQ(e.last_output().width, 3);
  const Placement below = PlaceWindow(5, 20, e.last_output());
  EXPECT_EQ(below.top, 16);
  EXPECT_EQ(below.left, 45);
}

// A display element in a repeat group takes the colour beneath each of its
// positions, on opening and when a value is assigned there.
TEST_F(EngineTest, DisplayElementInAGroupTakesTheColourBeneathEachPosition) {
  uint8_t index = 1;
  ScreenDesc d;
  d.rows = 5;
  d.cols = 10;
  d.colour = Attr(0x70);
  d.elements = {
      Area({.row = 3, .col = 1, .rows = 1, .cols = 10, .attr = 0x1E}),
      Repeat({.name = "slots", .row = 2, .col = 3, .rows_down = 2, .index = &index}),
      DisplaySlot({.row = 2, .col = 3, .width = 2, .colour = Beneath(), .group = "slots"}),
  };
  auto w = e.Open(d);
  const Placement at = e.WindowPosition();
  // Position 1 lies on the plain window, 0x70; position 2 is one row lower, over the area with
  // 0x1E.
  const int row = at.top + 1, col = at.left + 2;
  EXPECT_EQ(con.AttrAt(row, col), 0x70);
  EXPECT_EQ(con.AttrAt(row + 1, col + 1), 0x1E);
  // The index is read through its pointer at each assignment, so changing it after opening moves
  // the next value.
  index = 2;
  e.AssignDisplay(1, "ab");
  EXPECT_EQ(con.Text(row + 1, col, col + 1), "ab");
  EXPECT_EQ(con.AttrAt(row + 1, col), 0x1E);
  index = 1;
  e.AssignDisplay(1, "cd");
  EXPECT_EQ(con.AttrAt(row, col), 0x70);
}

// The highlight of a menu shows only while it waits; a window opened after
// it has been left has no highlight beneath it.
TEST_F(EngineTest, NoHighlightStaysOnceAMenuIsLeft) {
  std::string var;
  ScreenDesc d;
  d.colour = Attr(0x3F);
  d.elements = {
      MenuField({.row = 1, .col = 1, .var = &var, .wrap = true, .select_chooses = false}),
      MenuItem({.row = 5, .col = 5, .text = "One", .colour = Attr(0x3F), .highlight = 0x70}),
      MenuItem({.row = 6, .col = 5, .text = "Two", .colour = Attr(0x3F), .highlight = 0x70})};
  auto w = e.Open(d);
  const CellGrid drawn = con.cells();
  // The keys are queued ahead: Down moves the highlight from One to Two, and F1, named to Alert,
  // ends the wait.
  con.Type({key::kDown, key::kF1});
  e.Alert(key::kF1);
  e.Accept();
  // One snapshot is kept for each key read; the ASSERT leaves the test before a missing one is
  // indexed.
  ASSERT_EQ(con.seen.size(), 2u);
  EXPECT_EQ(PeekConsole::AttrOf(con.seen[0].cells, 5, 5), 0x70);
  EXPECT_EQ(PeekConsole::AttrOf(con.seen[1].cells, 5, 5), 0x3F);
  EXPECT_EQ(PeekConsole::AttrOf(con.seen[1].cells, 6, 7), 0x70);
  EXPECT_EQ(con.cells(), drawn);
  EXPECT_EQ(e.last_output().row, 6);  // the highlighted item
  EXPECT_EQ(e.last_output().width, 3);
}

// No window is open and no key is queued, so Accept has to return at once instead of waiting; the
// queries answer 0.
TEST_F(EngineTest, OperationsWithoutAScreenDoNothing) {
  Pattern();
  const CellGrid before = con.cells();
  e.DisplayFields();
  e.StoreFields();
  e.AssignDisplay(1, "x");
  e.Accept();
  e.Select(2);
  EXPECT_EQ(e.FieldCompleted(), 0);
  EXPECT_EQ(e.NextField(), 0);
  EXPECT_EQ(e.ChosenItem(), 0);
  EXPECT_EQ(con.cells(), before);
}

}  // namespace
}  // namespace tq::test
