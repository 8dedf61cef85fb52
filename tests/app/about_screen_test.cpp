/*
 * Scripts keys into the in-memory console, runs WHY and then checks what it left behind. The
 * console keeps the cell grid at every key wait, so the window can be examined although it is
 * closed again by the time WHY returns. The answer in p.record_action, the beeps and the restored
 * screen are read after the return.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program.h"
#include "app_fixture.h"
#include "terminal/key_codes.h"

namespace tq::test {
namespace {

using key::kEnter, key::kEsc, key::kUp, key::kCtrlEsc, key::kCtrlEnter;

// After a whole-screen clear the window lands at rows 2-12, columns 13-67.
TEST_F(AppTest, WhyLayout) {
  con.Type(kEnter);
  WHY(p);
  ASSERT_EQ(con.seen.size(), 1u);
  const std::string side = kV + Repeated(' ', 53) + kV;
  // Takes the row by value, so side stays blank for the other rows. Offset 3 puts the text at
  // screen column 16, since the window starts at 13.
  auto with = [](std::string row, const std::string& text) {
    row.replace(3, text.size(), text);
    return row;
  };
  const std::vector<std::string> rows = {
      kTL + Repeated(kH, 53) + kTR,
      side,
      with(side, "I made this program to help answer those common"),
      with(side, "questions that people have about the Bible.  This"),
      with(side, "helps eliminate many myths that have been around"),
      side,
      side,
      side,
      side,
      side,
      std::string(1, kBL) + kH + " Press Enter to Return " + Repeated(kH, 22) + " v1m3 " + kH + kBR,
  };
  for (int r = 2; r <= 12; ++r) {
    EXPECT_EQ(Row(0, r, 13, 67), rows[static_cast<size_t>(r - 2)]) << "row " << r;
    for (int c = 13; c <= 67; ++c)
      EXPECT_EQ(PeekConsole::AttrOf(con.seen[0].cells, r, c), 0x1F) << r << "," << c;
  }
  EXPECT_EQ(Row(0, 1, 1, 80), Repeated(' ', 80));
  EXPECT_EQ(Row(0, 13, 1, 80), Repeated(' ', 80));
  EXPECT_EQ(con.cells(), blank);
}

struct WhyCase {
  std::vector<int> keys;
  // Key reads in all, the beeped ones included: 'a' then Enter makes two.
  int waits;
  int16_t record_action;  // afterwards, from 2
  int beeps;
};

TEST_F(AppTest, WhyKeys) {
  const WhyCase cases[] = {
      {{kEnter}, 1, kActionDone, 0},
      {{kEsc}, 1, kActionChange, 0},
      {{kUp, kEsc}, 2, kActionChange, 0},  // Up walks back and waits again
      {{kCtrlEsc}, 1, kActionChange, 0},
      {{kCtrlEnter}, 1, kActionDone, 0},  // passes the pause without waiting
      {{'a', kEnter}, 2, kActionDone, 1},
      {{' ', key::kF1, key::kDown, kEnter}, 4, kActionDone, 3},
  };
  for (const WhyCase& c : cases) {
    // Empties the kept screens and beeps, so that the counts below belong to this case alone.
    Start();
    // An earlier case may have left kActionDone here.
    p.record_action = kActionChange;
    for (int k : c.keys) con.Type(k);
    WHY(p);
    EXPECT_EQ(con.keys_left(), 0u) << c.keys[0];
    ASSERT_EQ(con.seen.size(), static_cast<size_t>(c.waits)) << c.keys[0];
    EXPECT_EQ(p.record_action, c.record_action) << c.keys[0];
    EXPECT_EQ(con.beeps().size(), static_cast<size_t>(c.beeps)) << c.keys[0];
    // Every wait shows the same screen, "v1m3" included.
    for (const auto& seen : con.seen) {
      EXPECT_EQ(seen.cells, con.seen[0].cells);
      EXPECT_EQ(PeekConsole::Row(seen.cells, 12, 61, 64), "v1m3");
    }
    EXPECT_EQ(con.cells(), blank);
  }
}

}  // namespace
}  // namespace tq::test
