// The record list on a real terminal: the window for one record and for
// three (scrolling, the "i" scrolled away, the page keys), and a record
// with a blank key reached by every way onto its line.
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "tests/program/harness.h"
#include "tests/program/record_screens.h"
#include "tests/program/screens.h"

namespace tq::e2e {
namespace {

TEST(ReadingList, OneRecordShowsOnLineOneAndNothingMoves) {
  Session s;
  ASSERT_TRUE(OpenList(s, FullRecordSource('B')));
  const std::string picture = ListPicture('B', ' ', 1);
  ASSERT_TRUE(s.ExpectScreen(kListRect, 0x70, picture));
  EXPECT_FALSE(s.cursor_visible());
  for (Key key : {Key::kDown, Key::kUp, Key::kPageDown, Key::kPageUp}) {
    s.Press(key);
    ASSERT_TRUE(s.Settle());
    EXPECT_TRUE(s.CheckScreen(kListRect, 0x70, picture));
  }
  for (Key key : {Key::kPageDown, Key::kPageUp}) {
    s.Press(key, kCtrl);
    ASSERT_TRUE(s.Settle());
    EXPECT_TRUE(s.CheckScreen(kListRect, 0x70, picture));
  }
  // Esc goes back to the menu with the list closed.
  s.Press(Key::kEsc);
  ASSERT_TRUE(
      s.ExpectThat([&] { return s.Text(15, 23, 19) != "Press Enter to Read"; }, "list closed"));
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(s.Attr(12, 30), 0x70);
  EXPECT_EQ(s.Text(14, 30, 22), "Print Bible TaleQuarry");
  s.Press(Key::kEsc);
  ASSERT_TRUE(s.WaitExit());
  EXPECT_EQ(s.exit_status(), 0);
}

// A key pressed on the record list and the two lines and bar it leaves.
struct ListStep {
  const char* what;
  Key key;
  int mods;
  char line1, line2;
  int bar;
  bool i_shown = false;
};

void PlayListSteps(Session& s, std::span<const ListStep> steps) {
  for (const ListStep& step : steps) {
    SCOPED_TRACE(step.what);
    s.Press(step.key, step.mods);
    ASSERT_TRUE(s.Settle());
    EXPECT_TRUE(s.CheckScreen(kListRect, 0x70,
                              ListPicture(step.line1, step.line2, step.bar, step.i_shown)));
  }
}

TEST(ReadingList, ThreeRecordsScrollAndPage) {
  Session s;
  ASSERT_TRUE(OpenList(s, kThree));
  ASSERT_TRUE(s.ExpectScreen(kListRect, 0x70, ListPicture('A', 'B', 1)));
  const ListStep steps[] = {
      {"Down on line 1 moves the bar", Key::kDown, 0, 'A', 'B', 2, true},
      {"Down on line 2 scrolls; the i goes up and away", Key::kDown, 0, 'B', 'C', 2, false},
      {"Down on the last record", Key::kDown, 0, 'B', 'C', 2, false},
      {"Up on line 2", Key::kUp, 0, 'B', 'C', 1, false},
      {"Up on line 1 scrolls back", Key::kUp, 0, 'A', 'B', 1, false},
      // The "i" stays away until the window is opened again.
      {"Ctrl-PgDn: the last two, bar on the last", Key::kPageDown, kCtrl, 'B', 'C', 2, false},
      {"Ctrl-PgUp: the first page", Key::kPageUp, kCtrl, 'A', 'B', 1, false},
      {"PgDn: one record after the page", Key::kPageDown, 0, 'B', 'C', 1, false},
      {"PgDn with the last record on line 2", Key::kPageDown, 0, 'B', 'C', 1, false},
      {"PgUp", Key::kPageUp, 0, 'A', 'B', 1, false},
      {"PgUp with the first record on line 1", Key::kPageUp, 0, 'A', 'B', 1, false},
  };
  PlayListSteps(s, steps);
}

// A record with a blank key shows nothing under the bar once the "i" has
// scrolled away, and must still be reachable by every way onto its line.
TEST(ReadingList, ARecordWithABlankKeyIsReachable) {
  Session s;
  ASSERT_TRUE(OpenList(s,
                       "@KEY  \nThe blank record.\n@KEY A\nThe first record.\n"
                       "@KEY B\nThe second record.\n"));
  ASSERT_TRUE(s.ExpectScreen(kListRect, 0x70, ListPicture(' ', 'A', 1)));
  const ListStep steps[] = {
      {"Down", Key::kDown, 0, ' ', 'A', 2, true},
      {"Down scrolls the i away", Key::kDown, 0, 'A', 'B', 2},
      {"Up", Key::kUp, 0, 'A', 'B', 1},
      {"Up scrolls the blank key back", Key::kUp, 0, ' ', 'A', 1},
      {"Down", Key::kDown, 0, ' ', 'A', 2},
      {"Up onto the blank line", Key::kUp, 0, ' ', 'A', 1},
      {"Down", Key::kDown, 0, ' ', 'A', 2},
      {"Shift-Tab onto the blank line", Key::kTab, kShift, ' ', 'A', 1},
      {"Ctrl-PgDn", Key::kPageDown, kCtrl, 'A', 'B', 2},
      {"Ctrl-PgUp: the first page", Key::kPageUp, kCtrl, ' ', 'A', 1},
  };
  PlayListSteps(s, steps);
  // Enter on it opens the blank key's record.
  s.Press(Key::kEnter);
  ASSERT_TRUE(s.ExpectText(5, 3, "The blank record."));
}

}  // namespace
}  // namespace tq::e2e
