/*
 * Runs MAIN_MENU on scripted keys and follows the highlight from one key wait to the next, using
 * the cell grids the console kept. Each script ends with a key that leaves the menu, because
 * MAIN_MENU returns only then. The screen must afterwards equal the blank one taken in SetUp. The
 * date text has a test of its own that needs no console.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_menu.h"
#include "app/program.h"
#include "app_fixture.h"
#include "terminal/key_codes.h"

namespace tq::test {
namespace {

using key::kDown, key::kUp, key::kLeft, key::kRight, key::kEnter, key::kEsc, key::kCtrlEsc,
    key::kCtrlEnter, key::kF1;

// The items on the screen: row, first column, width.
struct ItemAt {
  int row, col, width;
};
// In menu order, index 0 being item 1: Enter, Print, Quit. Rows and columns count from 1 on the
// whole screen.
constexpr ItemAt kItems[] = {{12, 30, 22}, {14, 30, 22}, {16, 38, 4}};

struct MainMenuTest : AppTest {
  // Which item is highlighted at a key wait (0: none); every cell of the
  // menu window other than the highlight is 0x3F.
  int Highlighted(size_t wait) const {
    const CellGrid& g = con.seen.at(wait).cells;
    int found = 0;
    for (int i = 0; i < 3; ++i) {
      // Only the first cell of an item is sampled. A second highlighted item turns the result into
      // -1, so two bars at once can't pass for one.
      if (PeekConsole::AttrOf(g, kItems[i].row, kItems[i].col) == 0x70) found = found ? -1 : i + 1;
    }
    return found;
  }
  // One entry per key wait, the first taken before any key has acted. A script of three keys and
  // the closing Ctrl-Esc therefore gives four entries.
  std::vector<int> Highlights() const {
    std::vector<int> h;
    for (size_t i = 0; i < con.seen.size(); ++i) h.push_back(Highlighted(i));
    return h;
  }
};

// The 3/05 and 5/03 pair shows that the month comes first. The text is eight characters wide in
// each case, and the year 2000 gives "00".
TEST(MenuDate, MonthBlankPaddedDayAndYearInTwoDigits) {
  EXPECT_EQ(MenuDateText({1994, 3, 5}), " 3/05/94");
  EXPECT_EQ(MenuDateText({1994, 5, 3}), " 5/03/94");
  EXPECT_EQ(MenuDateText({1993, 12, 25}), "12/25/93");
  EXPECT_EQ(MenuDateText({2000, 1, 1}), " 1/01/00");
  EXPECT_EQ(MenuDateText({2026, 10, 31}), "10/31/26");
}

TEST_F(MainMenuTest, CellsAndColours) {
  con.Type(kCtrlEsc);
  // The date is the clock's, whenever the test runs.
  clock.Set({{1994, 3, 5}, 23, 59, 59});
  const std::string date = " 3/05/94";
  MAIN_MENU(p);
  ASSERT_EQ(con.seen.size(), 1u);
  const std::string box_top =
      kV + Repeated(' ', 3) + '\xDA' + Repeated('\xC4', 30) + '\xBF' + Repeated(' ', 3) + kV;
  const std::string box_side =
      kV + Repeated(' ', 3) + '\xB3' + Repeated(' ', 30) + '\xB3' + Repeated(' ', 3) + kV;
  const std::string box_bottom =
      kV + Repeated(' ', 3) + '\xC0' + Repeated('\xC4', 30) + '\xD9' + Repeated(' ', 3) + kV;
  const std::string side = kV + Repeated(' ', 38) + kV;
  // Here col counts from 1 inside the window, whose first column is 21 on the screen: col 10 is
  // screen column 30, where kItems has the first item.
  auto with = [](std::string row, int col, const std::string& text) {
    row.replace(static_cast<size_t>(col - 1), text.size(), text);
    return row;
  };
  // Nineteen rows of 40 characters for screen rows 2 to 20, hence the index r - 2 below.
  const std::vector<std::string> rows = {
      kTL + Repeated(kH, 38) + kTR,
      side,
      box_top,
      with(box_side, 11, "Myths about the Bible"),
      box_bottom,
      box_top,
      with(box_side, 17, date),
      box_bottom,
      box_top,
      box_side,
      with(box_side, 10, "Enter Bible TaleQuarry"),
      box_side,
      with(box_side, 10, "Print Bible TaleQuarry"),
      box_side,
      with(box_side, 18, "Quit"),
      box_side,
      box_bottom,
      side,
      std::string(1, kBL) + kH + ' ' + "F1 - Help" + ' ' + Repeated(kH, 26) + kBR,
  };
  const CellGrid& g = con.seen[0].cells;
  for (int r = 1; r <= 25; ++r) {
    if (r >= 2 && r <= 20) {
      EXPECT_EQ(Row(0, r, 21, 60), rows[static_cast<size_t>(r - 2)]) << "row " << r;
      EXPECT_EQ(Row(0, r, 1, 20), Repeated(' ', 20));
      EXPECT_EQ(Row(0, r, 61, 80), Repeated(' ', 20));
    } else {
      EXPECT_EQ(Row(0, r, 1, 80), Repeated(' ', 80));
    }
    for (int c = 1; c <= 80; ++c) {
      const bool in_window = r >= 2 && r <= 20 && c >= 21 && c <= 60;
      const bool highlight = r == 12 && c >= 30 && c <= 51;
      // The highlight is tested first because it lies inside the window. It spans the item's full
      // 22 columns, 30 to 51. Outside the window the light grey on black from Start must be
      // untouched.
      const uint8_t want = highlight ? 0x70 : in_window ? 0x3F : 0x07;
      EXPECT_EQ(PeekConsole::AttrOf(g, r, c), want) << r << "," << c;
    }
  }
  EXPECT_EQ(con.cursor_shape(), CursorShape::kHidden);
  EXPECT_EQ(con.cells(), blank);  // the window closed on return
}

struct KeysCase {
  std::vector<int> keys;  // Ctrl-Esc is added to leave
  // Item numbers, one more than there are keys: the last is the wait that reads the added
  // Ctrl-Esc.
  std::vector<int> highlights;
  int beeps = 0;
};

// Up and Down wrap around, so Up from item 1 lands on 3. Left swaps items 1 and 2 and goes from 3
// to 2; Right goes from 1 or 2 to 3, and from 3 to 2. A letter in either case moves the bar
// without choosing the item. A key the menu has no use for beeps once and leaves the bar where it
// is.
TEST_F(MainMenuTest, KeysOnTheMenu) {
  const KeysCase cases[] = {
      {{kDown, kDown, kDown}, {1, 2, 3, 1}},
      {{kUp, kUp, kUp}, {1, 3, 2, 1}},
      {{kLeft, kLeft, kRight, kLeft, kRight, kRight}, {1, 2, 1, 3, 2, 3, 2}},
      {{kDown, kDown, kLeft}, {1, 2, 3, 2}},
      {{key::kEnd, key::kHome}, {1, 3, 1}},
      {{key::kTab, key::kTab, key::kTab, key::kShiftTab}, {1, 2, 3, 1, 3}},
      {{'q', 'E', 'p', 'Q', 'e'}, {1, 3, 1, 2, 3, 1}},
      {{'X'}, {1, 1}, 1},
      {{key::F(2), key::kPgDn, ' '}, {1, 1, 1, 1}, 3},
  };
  for (const KeysCase& c : cases) {
    Start();
    for (int k : c.keys) con.Type(k);
    con.Type(kCtrlEsc);
    MAIN_MENU(p);
    EXPECT_EQ(Highlights(), c.highlights) << c.keys.size() << " keys from " << c.keys[0];
    EXPECT_EQ(con.beeps().size(), static_cast<size_t>(c.beeps));
    for (const auto& b : con.beeps()) EXPECT_EQ(b, (FakeConsole::Beeped{150, 16}));
    EXPECT_EQ(con.cells(), blank);
  }
}

TEST_F(MainMenuTest, TheWaysOutReturnWithoutAQuestion) {
  const std::vector<std::vector<int>> ways = {
      {kDown, kDown, kEnter}, {kEsc}, {kCtrlEsc}, {kUp, kCtrlEnter}, {'q', kEnter}};
  for (const auto& keys : ways) {
    Start();
    for (int k : keys) con.Type(k);
    MAIN_MENU(p);
    EXPECT_EQ(con.keys_left(), 0u);
    // As many waits as keys means the last key itself left the menu: a confirming question would
    // have needed one more.
    EXPECT_EQ(con.seen.size(), keys.size());
    EXPECT_EQ(con.cells(), blank);
    EXPECT_TRUE(con.beeps().empty());
  }
}

TEST_F(MainMenuTest, F1OpensTheAboutScreenFromEachItem) {
  // The about window is 11 rows high and opens right below the item if it fits. From row 12 it
  // takes rows 13 to 23, from row 14 rows 15 to 25. Below row 16 it would run past row 25, so it
  // goes above, on rows 5 to 15.
  struct {
    std::vector<int> to_item;
    int item;
    int top;  // the about window's first row
  } cases[] = {{{}, 1, 13}, {{kDown}, 2, 15}, {{kUp}, 3, 5}};
  for (const auto& c : cases) {
    Start();
    // Enter makes the about screen set kActionDone; the check at the end of the loop shows that
    // the menu's caller still finds the value set here.
    p.record_action = kActionChange;
    for (int k : c.to_item) con.Type(k);
    con.Type({kF1, kEnter, kCtrlEsc});  // Enter leaves the about screen
    MAIN_MENU(p);
    const size_t before = c.to_item.size();  // the wait on which F1 was read
    ASSERT_EQ(con.seen.size(), before + 3);
    EXPECT_EQ(Highlighted(before), c.item);
    // The about screen, columns 13-67, with no highlight beneath it.
    EXPECT_EQ(Row(before + 1, c.top, 13, 67), kTL + Repeated(kH, 53) + kTR) << c.item;
    EXPECT_EQ(PeekConsole::AttrOf(con.seen[before + 1].cells, c.top, 13), 0x1F);
    EXPECT_EQ(Row(before + 1, c.top + 10, 61, 64), "v1m3");
    // The window leaves the current item's row uncovered, so 0 means the bar was really taken off
    // and not merely hidden.
    EXPECT_EQ(Highlighted(before + 1), 0);
    // Closed, the menu waits again exactly as it was.
    EXPECT_EQ(con.seen[before + 2].cells, con.seen[before].cells) << c.item;
    EXPECT_EQ(p.record_action, kActionChange);
  }
}

// Up wraps from item 1 to Quit, so choosing it ends the menu with no further key.
TEST_F(MainMenuTest, CtrlEnterChoosesTheHighlightedItem) {
  con.Type({kUp, kCtrlEnter});
  MAIN_MENU(p);  // Quit chosen: returns
  EXPECT_EQ(con.keys_left(), 0u);
  EXPECT_EQ(con.cells(), blank);
}

// The break uses up a wait of its own: wait 0 reads Down, wait 1 gets the break, wait 2 is the box
// reading Enter, and wait 3 is the menu reading Ctrl-Esc.
TEST_F(MainMenuTest, BreakOverTheMenuAndBack) {
  con.Type(kDown);
  con.Break();
  con.Type({kEnter, kCtrlEsc});
  MAIN_MENU(p);
  // The menu on item 2, the box over it, the menu again as it was.
  ASSERT_EQ(con.seen.size(), 4u);
  EXPECT_EQ(Row(2, 13, 36, 45), "Ctrl-Break");
  EXPECT_EQ(Highlighted(1), 2);
  EXPECT_EQ(con.seen[3].cells, con.seen[1].cells);
}

}  // namespace
}  // namespace tq::test
