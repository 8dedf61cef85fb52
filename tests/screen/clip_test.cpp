#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "screen/engine.h"
#include "screen_fixture.h"
#include "terminal/key_codes.h"

namespace tq::test {
namespace {

// Screen descriptions are data: whatever part of a field runs past the
// screen's edge is simply not drawn, and nothing is written outside the
// screen's cells (run under the address sanitizer to see the latter).

constexpr uint8_t kWindow = 0x17;
constexpr uint8_t kField = 0x3F;
constexpr uint8_t kEditing = 0x70;

struct AreaCase {
  const char* name;
  int row, col, rows, cols;
};

// The full screen in the window colour, with the part of the text area
// that lies on the screen showing `text` in `attr`.
CellGrid ScreenWithArea(const AreaCase& k, const std::vector<uint8_t>& text, uint8_t attr) {
  CellGrid g;
  g.fill(Cell{' ', kWindow});
  for (int r = 0; r < k.rows; ++r) {
    for (int c = 0; c < k.cols; ++c) {
      const int row = k.row + r, col = k.col + c;
      if (row <= kScreenRows && col <= kScreenCols)
        g[PeekConsole::Index(row, col)] = Cell{text[static_cast<size_t>(r * k.cols + c)], attr};
    }
  }
  return g;
}

// The cells where two screens differ, one a line (empty when they agree).
std::string Differences(const CellGrid& got, const CellGrid& want) {
  std::string out;
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      const Cell& g = got[PeekConsole::Index(r, c)];
      const Cell& w = want[PeekConsole::Index(r, c)];
      if (g == w) continue;
      out += "row " + std::to_string(r) + " col " + std::to_string(c) + ": '" +
             static_cast<char>(g.ch) + "' " + std::to_string(g.attr) + " instead of '" +
             static_cast<char>(w.ch) + "' " + std::to_string(w.attr) + "\n";
    }
  }
  return out;
}

TEST_F(EngineTest, TextAreaIsCutAtTheScreenEdges) {
  const AreaCase cases[] = {
      {"across the right edge", 3, 71, 2, 20},
      {"across the bottom edge", 24, 11, 5, 30},
      {"across the corner", 25, 76, 3, 10},
      {"wholly below the screen", 27, 1, 2, 80},
  };
  for (const AreaCase& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<uint8_t> memo(static_cast<size_t>(k.rows * k.cols));
    for (size_t i = 0; i < memo.size(); ++i) memo[i] = static_cast<uint8_t>('a' + i % 26);
    TextAreaOptions options;
    options.start = TextAreaOptions::Start::kOverwrite;
    ScreenDesc d;
    d.colour = Attr(kWindow);
    d.elements = {TextAreaField({.row = k.row,
                                 .col = k.col,
                                 .rows = k.rows,
                                 .cols = k.cols,
                                 .var = memo.data(),
                                 .len = memo.size(),
                                 .colour = Attr(kField),
                                 .edit_attr = kEditing,
                                 .options = options})};
    con.seen.clear();
    {
      auto w = e.Open(d);
      e.DisplayFields();
      EXPECT_EQ(Differences(con.cells(), ScreenWithArea(k, memo, kField)), "");

      e.Alert(key::kF1);
      con.Type({'X', key::kF1});
      e.Accept();
      std::vector<uint8_t> typed = memo;
      typed[0] = 'X';
      ASSERT_FALSE(con.seen.empty());
      EXPECT_EQ(Differences(con.seen.back().cells, ScreenWithArea(k, typed, kEditing)), "");
      EXPECT_EQ(Differences(con.cells(), ScreenWithArea(k, typed, kField)), "");
    }
  }
}

// A pause field shows its text only while the key is awaited.
TEST_F(EngineTest, PauseTextIsCutAtTheScreenEdges) {
  struct PauseCase {
    const char* name;
    int row, col;
  };
  const PauseCase cases[] = {{"across the corner", 25, 75}, {"below the screen", 26, 5}};
  const std::string text = "Press a key";
  for (const PauseCase& k : cases) {
    SCOPED_TRACE(k.name);
    ScreenDesc d;
    d.colour = Attr(kWindow);
    d.elements = {PauseField({.row = k.row, .col = k.col, .text = text, .colour = Attr(0x4E)})};
    con.seen.clear();
    auto w = e.Open(d);
    const CellGrid opened = con.cells();
    CellGrid waiting = opened;
    for (int c = k.col; c <= kScreenCols && k.row <= kScreenRows; ++c)
      waiting[PeekConsole::Index(k.row, c)] =
          Cell{static_cast<uint8_t>(text[static_cast<size_t>(c - k.col)]), 0x4E};
    con.Type(key::kEnter);
    e.Accept();
    ASSERT_FALSE(con.seen.empty());
    EXPECT_EQ(Differences(con.seen.back().cells, waiting), "");
    EXPECT_EQ(Differences(con.cells(), opened), "");
  }
}

}  // namespace
}  // namespace tq::test
