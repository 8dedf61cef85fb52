#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "screen/engine.h"
#include "screen_fixture.h"
#include "terminal/break_flag.h"
#include "terminal/key_codes.h"

namespace tq::test {
namespace {

using key::kDown, key::kUp, key::kLeft, key::kRight, key::kTab, key::kShiftTab, key::kHome,
    key::kEnd, key::kEnter, key::kEsc;

// A full-screen window: field 1 a pause, field 2 a stop, field 3 a point
// field over a group of `rows` by `cols` positions (rows 3.., columns 10,
// 20, ...) with a bar two cells wide. The positions listed in `blank` are
// left empty; the others show their number.
struct PointCase {
  int rows, cols;
  bool wrap;
  int start;
  std::vector<int> blank;
  std::vector<int> keys;
  int completed;  // 3 forwards; 1 backwards (the walk back ends on the pause)
  int index;      // the index variable afterwards
  int chosen;
  int beeps = 0;
};

struct PointTest : EngineTest {
  ScreenDesc Screen(const PointCase& c, std::optional<int> back = std::nullopt,
                    const int* in_use = nullptr) {
    ScreenDesc d;
    d.colour = Attr(0x70);
    d.elements = {PauseField({.row = 1, .col = 1, .text = "", .colour = Beneath()}),
                  StopField({.row = 1, .col = 1}),
                  Repeat({.name = "grid",
                          .row = 3,
                          .col = 10,
                          .rows_down = c.rows,
                          .cols_across = c.cols,
                          .col_step = 10,
                          .index = &index}),
                  PointField({.row = 3,
                              .col = 10,
                              .group = "grid",
                              .bar_height = 1,
                              .bar_width = 2,
                              .colour = Beneath(),
                              .wrap = c.wrap,
                              .back_relative = back,
                              .positions_in_use = in_use})};
    for (int p = 1; p <= c.rows * c.cols; ++p) {
      if (std::find(c.blank.begin(), c.blank.end(), p) != c.blank.end()) continue;
      const int row = 3 + (p - 1) % c.rows, col = 10 + 10 * ((p - 1) / c.rows);
      d.elements.push_back(Text({.row = row,
                                 .col = col,
                                 .text = std::string(p < 10 ? "0" : "").append(std::to_string(p)),
                                 .colour = Beneath()}));
    }
    return d;
  }
  uint8_t index = 1;
};

TEST_F(PointTest, Keys) {
  const PointCase cases[] = {
      {3, 2, false, 1, {}, {kDown, kEnter}, 3, 2, 2},
      {3, 2, false, 2, {}, {kUp, kEnter}, 3, 1, 1},
      {3, 2, false, 3, {}, {kDown}, 3, 3, 0},  // bottom of the column
      {3, 2, false, 4, {}, {kUp}, 3, 4, 0},    // top of the column
      {3, 2, true, 3, {}, {kDown, kEnter}, 3, 1, 1},
      {3, 2, true, 4, {}, {kUp, kEnter}, 3, 6, 6},
      {3, 2, false, 1, {}, {kRight, kEnter}, 3, 4, 4},
      {3, 2, false, 5, {}, {kRight, kEnter}, 3, 2, 2},  // rows wrap around
      {3, 2, false, 2, {}, {kLeft, kEnter}, 3, 5, 5},
      {3, 2, false, 3, {}, {kTab, kEnter}, 3, 4, 4},
      {3, 2, false, 6, {}, {kTab}, 3, 6, 0},
      {3, 2, true, 6, {}, {kTab, kEnter}, 3, 1, 1},
      {3, 2, false, 1, {}, {kShiftTab}, 1, 1, 0},
      {3, 2, true, 1, {}, {kShiftTab, kEnter}, 3, 6, 6},
      {3, 2, false, 3, {}, {kHome, kEnter}, 3, 1, 1},
      {3, 2, false, 3, {}, {kEnd, kEnter}, 3, 6, 6},
      {3, 2, false, 2, {}, {kEsc}, 1, 2, 0},
      {3, 2, false, 0, {}, {kEnter}, 3, 1, 1},  // 0 counts as 1
      {3, 2, false, 9, {}, {kEnter}, 3, 1, 1},  // so does one past the end
      // Keys that choose the position.
      {3, 2, false, 5, {}, {key::kBackspace}, 3, 5, 5},
      {3, 2, false, 5, {}, {key::kPgUp}, 3, 5, 5},
      {3, 2, false, 5, {}, {key::kPgDn}, 3, 5, 5},
      {3, 2, false, 5, {}, {key::kIns}, 3, 5, 5},
      {3, 2, false, 5, {}, {key::kDel}, 3, 5, 5},
      {3, 2, false, 5, {}, {key::kCtrlPgUp}, 3, 5, 5},
      {3, 2, false, 5, {}, {key::kCtrlPgDn}, 3, 5, 5},
      {3, 2, false, 5, {}, {'x'}, 3, 5, 5},
      {3, 2, false, 5, {}, {' '}, 3, 5, 5},
      // Other keys beep.
      {3, 2, false, 5, {}, {key::kF1, key::Ctrl('A'), key::kCtrlHome, kEnter}, 3, 5, 5, 3},
      // Blank positions are passed over.
      {3, 2, false, 1, {2}, {kDown, kEnter}, 3, 3, 3},
      {3, 2, false, 2, {}, {kEnter}, 3, 2, 2},
      {3, 2, false, 2, {2}, {kEnter}, 3, 1, 1},  // entry on a blank: the first non-blank
      {3, 2, false, 1, {1}, {kEnter}, 3, 2, 2},
      {3, 2, false, 3, {4, 5}, {kTab, kEnter}, 3, 6, 6},
      {3, 2, false, 6, {1}, {kHome, kEnter}, 3, 2, 2},   // Home goes on as Tab
      {3, 2, false, 1, {6}, {kEnd, kEnter}, 3, 5, 5},    // End as Shift-Tab
      {3, 2, false, 1, {4}, {kRight, kEnter}, 3, 2, 2},  // the row is empty: Tab
      // One column: Left and Right act as Shift-Tab and Tab.
      {2, 1, false, 2, {}, {kLeft, kEnter}, 3, 1, 1},
      {2, 1, false, 1, {}, {kRight, kEnter}, 3, 2, 2},
      {2, 1, false, 1, {}, {kLeft}, 1, 1, 0},
      {2, 1, false, 2, {}, {kRight}, 3, 2, 0},
      {2, 1, true, 2, {}, {kRight, kEnter}, 3, 1, 1},
      // One row with wrap-around: Up and Down stay, so act as Shift-Tab, Tab.
      {1, 3, true, 2, {}, {kUp, kEnter}, 3, 1, 1},
      {1, 3, true, 2, {}, {kDown, kEnter}, 3, 3, 3},
  };
  for (const PointCase& c : cases) {
    PeekConsole console;
    Engine engine(console, "1.0");
    index = static_cast<uint8_t>(c.start);
    const ScreenDesc d = Screen(c);
    auto w = engine.Open(d);
    console.Type(key::kEnter);  // the pause
    for (int k : c.keys) console.Type(k);
    if (c.completed == 1) console.Type(key::kEnter);  // the pause, walked back to
    engine.Accept();
    engine.Accept();
    engine.Accept();
    std::string label = std::to_string(c.rows) + "x" + std::to_string(c.cols) +
                        (c.wrap ? " wrap" : "") + " from " + std::to_string(c.start) + " keys";
    for (int k : c.keys) label.append(" ").append(std::to_string(k));
    EXPECT_EQ(engine.FieldCompleted(), c.completed) << label;
    EXPECT_EQ(index, c.index) << label;
    EXPECT_EQ(engine.ChosenItem(), c.chosen) << label;
    EXPECT_EQ(console.beeps().size(), static_cast<size_t>(c.beeps)) << label;
    EXPECT_EQ(console.keys_left(), 0u) << label;
  }
}

TEST_F(PointTest, TheBarShowsOnlyWhileWaiting) {
  const PointCase c{3, 2, false, 5, {}, {}, 0, 0, 0};
  const ScreenDesc d = Screen(c);
  index = 5;
  auto w = e.Open(d);
  const CellGrid drawn = con.cells();
  con.Type({key::kEnter, kUp, key::kEnter});
  e.Accept();
  e.Accept();
  e.Accept();
  ASSERT_EQ(con.seen.size(), 3u);
  // Position 5 is row 4, columns 20-21; the bar is the highlight reverse
  // of the colour beneath (0x70), so 0x07.
  EXPECT_EQ(PeekConsole::AttrOf(con.seen[1].cells, 4, 20), 0x07);
  EXPECT_EQ(PeekConsole::AttrOf(con.seen[1].cells, 4, 21), 0x07);
  EXPECT_EQ(PeekConsole::AttrOf(con.seen[1].cells, 4, 22), 0x70);
  EXPECT_EQ(PeekConsole::AttrOf(con.seen[2].cells, 3, 20), 0x07);
  EXPECT_EQ(PeekConsole::AttrOf(con.seen[2].cells, 4, 20), 0x70);
  EXPECT_EQ(con.cells(), drawn);
  EXPECT_EQ(e.last_output().row, 3);
  EXPECT_EQ(e.last_output().col, 20);
  EXPECT_EQ(e.last_output().width, 2);
  EXPECT_EQ(e.last_output().height, 1);
  const OutputPos bar = e.BarPosition();
  EXPECT_EQ(bar.row, 3);
  EXPECT_EQ(bar.col, 20);
}

TEST_F(PointTest, AllBlankCompletesAtOnceWithoutAVisitedMark) {
  const PointCase c{2, 1, false, 1, {1, 2}, {}, 0, 0, 0};
  ScreenDesc d = Screen(c);
  d.elements.push_back(PauseField({.number = 4, .row = 10, .col = 1, .colour = Beneath()}));
  auto w = e.Open(d);
  con.Type({key::kEnter, kEsc, key::kEnter});
  e.Accept();  // the pause, Enter
  e.Accept();  // the stop
  e.Accept();  // the point field: nothing to point at
  EXPECT_EQ(e.FieldCompleted(), 3);
  EXPECT_EQ(e.ChosenItem(), 0);
  EXPECT_EQ(con.seen.size(), 1u);
  // Esc on field 4 walks back past the point field to the pause.
  e.Accept();
  EXPECT_EQ(e.FieldCompleted(), 1);
  EXPECT_EQ(con.seen.size(), 3u);
}

// With the number of positions in use given, that number decides, not the
// cells: a position that shows only blanks is stopped on, and one past the
// count is passed over whatever it shows.
TEST_F(PointTest, PositionsInUseDecideOverTheCells) {
  struct Case {
    int in_use;
    std::vector<int> blank;
    int start;
    std::vector<int> keys;
    int index, chosen;
    size_t keys_read;
  };
  const Case cases[] = {
      {2, {1, 2}, 2, {kUp, kEnter}, 1, 1, 3},  // both blank, both reachable
      {2, {1}, 1, {kEnter}, 1, 1, 2},          // starts on the blank one
      {2, {1}, 2, {kShiftTab, kEnter}, 1, 1, 3},
      {2, {1}, 2, {kHome, kEnter}, 1, 1, 3},
      {1, {}, 1, {kDown}, 1, 0, 2},   // 2 shows "02" but holds nothing
      {1, {}, 2, {kEnter}, 1, 1, 2},  // entry on it: the first in use
      {0, {}, 1, {}, 1, 0, 1},        // nothing in use: completes at once
  };
  for (const Case& c : cases) {
    PeekConsole console;
    Engine engine(console, "1.0");
    const int in_use = c.in_use;
    const ScreenDesc d =
        Screen({2, 1, false, c.start, c.blank, {}, 0, 0, 0}, std::nullopt, &in_use);
    index = static_cast<uint8_t>(c.start);
    auto w = engine.Open(d);
    console.Type(key::kEnter);  // the pause
    for (int k : c.keys) console.Type(k);
    engine.Accept();
    engine.Accept();
    engine.Accept();
    const std::string label = std::to_string(c.in_use) + " in use, from " +
                              std::to_string(c.start) + ", " + std::to_string(c.keys.size()) +
                              " keys";
    EXPECT_EQ(engine.FieldCompleted(), 3) << label;
    EXPECT_EQ(index, c.index) << label;
    EXPECT_EQ(engine.ChosenItem(), c.chosen) << label;
    EXPECT_EQ(console.seen.size(), c.keys_read) << label;
    EXPECT_EQ(console.keys_left(), 0u) << label;
  }
}

TEST_F(PointTest, AFieldToGoBackToCountsFromTheFieldBeingLeft) {
  const PointCase c{2, 1, false, 1, {}, {}, 0, 0, 0};
  const ScreenDesc d = Screen(c, -1);
  auto w = e.Open(d);
  con.Type({key::kEnter, kEsc});
  e.Accept();
  e.Accept();
  e.Accept();
  // Back to field 2, the stop, which returns at once with the key Esc
  // (the usual walk back would have stopped on the pause).
  EXPECT_EQ(e.FieldCompleted(), 2);
  EXPECT_EQ(e.LastKey(), kEsc);
  EXPECT_EQ(e.NextField(), 3);
}

TEST_F(PointTest, AnAlertedKeySetsTheIndexWithoutAChoice) {
  const PointCase c{3, 1, false, 1, {}, {}, 0, 0, 0};
  const ScreenDesc d = Screen(c);
  auto w = e.Open(d);
  e.Alert(key::kCtrlEnter);
  con.Type({key::kEnter, kDown, key::kCtrlEnter});
  e.Accept();
  e.Accept();
  e.Accept();
  EXPECT_EQ(e.FieldCompleted(), 3);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(e.ChosenItem(), 0);
  EXPECT_EQ(e.LastKey(), key::kCtrlEnter);
}

// A wheel notch is three Downs; when the first leaves the field and the
// procedure closes the window (or opens another), the other two are not
// read by the next screen: they were meant for the list.
TEST_F(PointTest, WheelKeysLeftOverAreDroppedWithTheScreen) {
  const ScreenDesc list = Screen({3, 1, false, 3, {}, {}, 0, 0, 0});
  const ScreenDesc other = Screen({1, 1, false, 1, {}, {}, 0, 0, 0});
  for (const bool close : {true, false}) {
    PeekConsole console;
    Engine engine(console, "1.0");
    auto under = engine.Open(other);
    std::optional<Engine::Window> w(engine.Open(list));
    index = 3;  // the bottom of the column: Down leaves forwards
    engine.Select(3);
    console.Type(MouseCode({MouseEvent::Kind::kWheelDown, 4, 10}));
    console.Type('z');
    engine.Accept();
    EXPECT_EQ(engine.FieldCompleted(), 3);
    EXPECT_EQ(engine.LastKey(), kDown);
    std::optional<Engine::Window> next;
    if (close) w.reset();
    else next.emplace(engine.Open(other));
    EXPECT_EQ(engine.ReadKey(), 'z') << (close ? "window closed" : "window opened");
  }
}

// Ctrl-C drops the keys typed before it: the rest of a wheel notch goes
// with them instead of moving the bar once the stop box is answered.
TEST_F(PointTest, WheelKeysLeftOverGoWithTheBreak) {
  const ScreenDesc list = Screen({3, 1, false, 3, {}, {}, 0, 0, 0});
  PeekConsole console;
  Engine engine(console, "1.0");
  auto w = engine.Open(list);
  index = 3;  // the bottom of the column: the notch's first Down leaves
  engine.Select(3);
  console.Type(MouseCode({MouseEvent::Kind::kWheelDown, 4, 10}));
  console.Type({kEnter, 'z'});  // Enter answers the stop box
  engine.Accept();
  EXPECT_EQ(engine.LastKey(), kDown);
  const size_t waits = console.seen.size();
  RaiseBreak();
  engine.TestBreak();
  ASSERT_EQ(console.seen.size(), waits + 1);
  EXPECT_EQ(PeekConsole::Row(console.seen.back().cells, 13, 36, 45), "Ctrl-Break");
  EXPECT_EQ(engine.ReadKey(), 'z');
}

}  // namespace
}  // namespace tq::test
