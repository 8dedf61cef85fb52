// The screen writer's bytes, played into a terminal emulator, must give
// back exactly the grid: every code page 437 code, every attribute, in
// each colour mode, through a run of diff frames.
#include "terminal/drivers/screen_writer.h"

#include <gtest/gtest.h>

#include <random>

#include "codepage/cp437.h"
#include "vterm_screen.h"

namespace tq {
namespace {

using test::TextOutsideSequences;
using test::VtermScreen;

constexpr ColourMode kModes[] = {ColourMode::kSixteen, ColourMode::kTrueColour,
                                 ColourMode::kLinuxConsole};

TerminalStyle StyleFor(ColourMode mode) { return {mode, mode == ColourMode::kLinuxConsole}; }

Cell& At(CellGrid& g, int row, int col) { return g[(row - 1) * kScreenCols + col - 1]; }

// Every code and every attribute, each next to many different neighbours.
CellGrid AllCodesAndAttributes() {
  CellGrid g;
  for (int i = 0; i < kScreenRows * kScreenCols; ++i) {
    g[i].ch = static_cast<uint8_t>(i);
    g[i].attr = static_cast<uint8_t>(i * 37 + i / 256);
  }
  return g;
}

std::string Render(ScreenWriter& w, const CellGrid& g, CursorState cursor = {}) {
  std::string out;
  w.Render(g, cursor, out);
  return out;
}

std::string Controls(const std::string& bytes) {
  std::string error;
  TextOutsideSequences(bytes, &error);
  return error;
}

TEST(ScreenWriter, FullFrameShowsEveryCodeAndAttributeInEachMode) {
  for (ColourMode mode : kModes) {
    SCOPED_TRACE(static_cast<int>(mode));
    ScreenWriter writer(StyleFor(mode));
    VtermScreen vt(mode);
    const CellGrid grid = AllCodesAndAttributes();
    const std::string bytes = Render(writer, grid);
    vt.Feed(bytes);
    EXPECT_EQ(vt.Mismatch(grid), "");
    EXPECT_EQ(Controls(bytes), "");
  }
}

struct Target {
  ColourMode mode;
  Charset charset;
};
constexpr Target kTargets[] = {
    {ColourMode::kSixteen, Charset::kUtf8},       {ColourMode::kTrueColour, Charset::kUtf8},
    {ColourMode::kLinuxConsole, Charset::kUtf8},  {ColourMode::kSixteen, Charset::kLatin1},
    {ColourMode::kSixteen, Charset::kLatin9},     {ColourMode::kSixteen, Charset::kAscii},
    {ColourMode::kLinuxConsole, Charset::kAscii},
};

TEST(ScreenWriter, DiffFramesKeepTheTerminalEqualToTheGrid) {
  for (const Target& target : kTargets) {
    const ColourMode mode = target.mode;
    SCOPED_TRACE(static_cast<int>(mode) * 10 + static_cast<int>(target.charset));
    TerminalStyle style = StyleFor(mode);
    style.charset = target.charset;
    ScreenWriter writer(style);
    VtermScreen vt(mode, target.charset);
    auto SetControls = [&target](const std::string& bytes) {
      std::string error;
      TextOutsideSequences(bytes, &error, target.charset);
      return error;
    };
    CellGrid grid = AllCodesAndAttributes();
    vt.Feed(Render(writer, grid));
    std::mt19937 rng(42);
    auto any = [&rng](int n) { return static_cast<int>(rng() % n); };
    for (int frame = 0; frame < 75; ++frame) {
      SCOPED_TRACE(frame);
      switch (frame % 5) {
        case 0:  // scattered single cells
          for (int k = any(12) + 1; k > 0; --k) {
            At(grid, any(25) + 1, any(80) + 1) = {static_cast<uint8_t>(any(256)),
                                                  static_cast<uint8_t>(any(256))};
          }
          break;
        case 1: {  // a window: a rectangle in one attribute with a text
          const int top = any(20) + 1, left = any(60) + 1;
          const uint8_t attr = static_cast<uint8_t>(any(256));
          for (int r = top; r < top + 5; ++r) {
            for (int c = left; c < left + 20; ++c) At(grid, r, c) = {' ', attr};
          }
          for (int c = left; c < left + 10; ++c) At(grid, top + 2, c).ch = 'A' + any(26);
          break;
        }
        case 2: {  // a highlight: attribute change only, on the last column too
          const int row = any(25) + 1;
          for (int c = 60; c <= 80; ++c) At(grid, row, c).attr ^= 0x77;
          break;
        }
        case 3:  // the same value written again changes nothing
          At(grid, 3, 3) = At(grid, 3, 3);
          break;
        case 4: {  // a band of rows moved one row up or down, a new row brought in
          const int top = any(15) + 1, bottom = top + 4 + any(25 - top - 4 + 1);
          const auto row = [&grid](int r) { return grid.begin() + (r - 1) * kScreenCols; };
          const bool up = any(2) == 0;
          if (up) std::copy(row(top + 1), row(bottom + 1), row(top));
          else std::copy_backward(row(top), row(bottom), row(bottom + 1));
          const int in = up ? bottom : top;
          for (int c = 1; c <= kScreenCols; ++c)
            At(grid, in, c) = {static_cast<uint8_t>(any(256)), static_cast<uint8_t>(any(256))};
          break;
        }
      }
      const CursorState cursor{any(25) + 1, any(80) + 1, static_cast<CursorShape>(any(3))};
      const std::string bytes = Render(writer, grid, cursor);
      vt.Feed(bytes);
      ASSERT_EQ(vt.Mismatch(grid), "");
      ASSERT_EQ(SetControls(bytes), "");
      if (cursor.shape != CursorShape::kHidden) {
        EXPECT_EQ(vt.cursor_row(), cursor.row);
        EXPECT_EQ(vt.cursor_col(), cursor.col);
      }
      EXPECT_EQ(vt.cursor_visible(), cursor.shape != CursorShape::kHidden);
    }
  }
}

TEST(ScreenWriter, FullFrameInEachCharacterSetOneCellEach) {
  for (Charset charset : {Charset::kLatin1, Charset::kLatin9, Charset::kAscii}) {
    SCOPED_TRACE(static_cast<int>(charset));
    ScreenWriter writer({ColourMode::kSixteen, false, charset});
    VtermScreen vt(ColourMode::kSixteen, charset);
    const CellGrid grid = AllCodesAndAttributes();
    const std::string bytes = Render(writer, grid, {25, 80, CursorShape::kOverwrite});
    vt.Feed(bytes);
    EXPECT_EQ(vt.Mismatch(grid), "");
    std::string error;
    TextOutsideSequences(bytes, &error, charset);
    EXPECT_EQ(error, "");
    // The frame leaves the terminal in ASCII, whatever came last.
    EXPECT_EQ(bytes.rfind("\x1b(", bytes.size()), bytes.rfind("\x1b(B"));
    EXPECT_EQ(vt.cursor_row(), 25);
    EXPECT_EQ(vt.cursor_col(), 80);
  }
}

TEST(ScreenWriter, WhatEachCharacterSetShows) {
  constexpr char32_t kSame = 0;  // the code's own glyph
  struct Case {
    uint8_t code;
    char32_t latin1, latin9, ascii;
  } cases[] = {
      {0xC9, U'┌', U'┌', U'┌'},    {0xCD, U'─', U'─', U'─'},    {0xBA, U'│', U'│', U'│'},
      {0xBC, U'┘', U'┘', U'┘'},    {0xCE, U'┼', U'┼', U'┼'},    {0xC7, U'├', U'├', U'├'},
      {0xB5, U'┤', U'┤', U'┤'},    {0xD1, U'┬', U'┬', U'┬'},    {0xCA, U'┴', U'┴', U'┴'},
      {0xB3, kSame, kSame, kSame}, {0xDA, kSame, kSame, kSame}, {0xC4, kSame, kSame, kSame},
      {0xB1, kSame, kSame, kSame}, {0xB0, U'▒', U'▒', U'▒'},    {0xDB, U'▒', U'▒', U'▒'},
      {0x82, kSame, kSame, U'e'},  {0x81, kSame, kSame, U'u'},  {0x9C, kSame, kSame, kSame},
      {0xAB, kSame, U'/', U'/'},   {0xE1, kSame, kSame, U's'},  {0xF8, kSame, kSame, kSame},
      {0xE3, kSame, kSame, kSame}, {0xF3, kSame, kSame, kSame}, {0x01, U'o', U'o', U'o'},
      {0x7F, U'^', U'^', U'^'},    {0x41, kSame, kSame, kSame}, {0x00, U' ', U' ', U' '},
      {0xFF, kSame, kSame, U' '},  {0x14, kSame, kSame, U'P'},  {0xEC, U'8', U'8', U'8'},
  };
  for (const auto& [charset, pick] :
       {std::pair{Charset::kLatin1, &Case::latin1}, std::pair{Charset::kLatin9, &Case::latin9},
        std::pair{Charset::kAscii, &Case::ascii}}) {
    ScreenWriter writer({ColourMode::kSixteen, false, charset});
    VtermScreen vt(ColourMode::kSixteen, charset);
    CellGrid grid;
    grid.fill({' ', 0x1F});
    int col = 1;
    for (const Case& c : cases) At(grid, 3, col++) = {c.code, 0x1F};
    vt.Feed(Render(writer, grid));
    col = 1;
    for (const Case& c : cases) {
      char32_t want = c.*pick;
      if (want == kSame) want = Cp437ToUnicode(c.code);
      char32_t shown = vt.Shown(3, col++);
      if (shown == 0x2A7D) shown = 0x2264;  // libvterm's slanted ≤
      EXPECT_EQ(static_cast<uint32_t>(shown), static_cast<uint32_t>(want))
          << "code " << std::hex << int{c.code} << " in set " << static_cast<int>(charset);
    }
  }
}

TEST(ScreenWriter, UnchangedGridWritesNothingAndCursorMovesWriteNoGlyph) {
  ScreenWriter writer;
  CellGrid grid = AllCodesAndAttributes();
  const CursorState at_5_7{5, 7, CursorShape::kOverwrite};
  Render(writer, grid, at_5_7);
  EXPECT_EQ(Render(writer, grid, at_5_7), "");

  std::string error;
  const std::string moved = Render(writer, grid, {20, 70, CursorShape::kInsert});
  EXPECT_NE(moved, "");
  EXPECT_EQ(TextOutsideSequences(moved, &error), "");
  EXPECT_EQ(Render(writer, grid, {20, 70, CursorShape::kHidden}), "\x1b[?25l");
  // Hidden, it still goes where it is placed (screen readers follow it).
  EXPECT_EQ(Render(writer, grid, {1, 1, CursorShape::kHidden}), "\x1b[H");
  EXPECT_EQ(Render(writer, grid, {1, 1, CursorShape::kHidden}), "");
}

TEST(ScreenWriter, OnlyTheChangedCellIsSent) {
  ScreenWriter writer;
  VtermScreen vt(ColourMode::kSixteen);
  CellGrid grid;
  grid.fill({' ', 0x1F});
  vt.Feed(Render(writer, grid));
  At(grid, 12, 40) = {0xC9, 0x1F};  // a frame corner, same attribute
  // The hidden cursor rests where the writing left it.
  const std::string bytes = Render(writer, grid, {12, 41, CursorShape::kHidden});
  vt.Feed(bytes);
  EXPECT_EQ(vt.Mismatch(grid), "");
  EXPECT_EQ(bytes, "\x1b[12;40H\xe2\x95\x94");
}

TEST(ScreenWriter, CursorShapesCanBeToldApart) {
  ScreenWriter writer;
  VtermScreen vt(ColourMode::kSixteen);
  CellGrid grid;
  vt.Feed(Render(writer, grid, {3, 4, CursorShape::kOverwrite}));
  EXPECT_TRUE(vt.cursor_visible());
  EXPECT_EQ(vt.cursor_shape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
  EXPECT_EQ(vt.cursor_row(), 3);
  EXPECT_EQ(vt.cursor_col(), 4);
  vt.Feed(Render(writer, grid, {3, 5, CursorShape::kInsert}));
  EXPECT_EQ(vt.cursor_shape(), VTERM_PROP_CURSORSHAPE_BLOCK);
  EXPECT_EQ(vt.cursor_col(), 5);
  vt.Feed(Render(writer, grid, {3, 5, CursorShape::kHidden}));
  EXPECT_FALSE(vt.cursor_visible());

  ScreenWriter console({ColourMode::kLinuxConsole, true});
  const std::string on_console = Render(console, grid, {1, 1, CursorShape::kInsert});
  EXPECT_NE(on_console.find("\x1b[?6c"), std::string::npos);
  EXPECT_EQ(Render(console, grid, {1, 1, CursorShape::kOverwrite}), "\x1b[?2c");
}

TEST(ScreenWriter, ForgetRepaintsEverythingAfterAClear) {
  ScreenWriter writer;
  CellGrid grid = AllCodesAndAttributes();
  Render(writer, grid);
  writer.Forget();
  VtermScreen vt(ColourMode::kSixteen);
  vt.Feed("\x1b[31mgarbage everywhere");  // what a resumed terminal might show
  const std::string bytes = Render(writer, grid);
  EXPECT_EQ(bytes.rfind("\x1b[0m", 0), 0u);
  EXPECT_NE(bytes.find("\x1b[2J"), std::string::npos);
  vt.Feed(bytes);
  EXPECT_EQ(vt.Mismatch(grid), "");
}

// A first frame that is mostly blank is one erase in the colour of its
// first cell and the cells that differ from it, not every cell written.
TEST(ScreenWriter, FirstFrameIsAnEraseAndTheCellsThatAreNotBlank) {
  for (const uint8_t attr : {uint8_t{0x07}, uint8_t{0x1F}, uint8_t{0x70}}) {
    CellGrid grid;
    grid.fill(Cell{' ', attr});
    for (int c = 0; c < 5; ++c)
      grid[12 * kScreenCols + 30 + c] = Cell{static_cast<uint8_t>('A' + c), 0x3E};
    grid[24 * kScreenCols + 79] = Cell{' ', 0x4F};  // a blank in another colour counts too
    ScreenWriter writer;
    VtermScreen vt(ColourMode::kSixteen);
    vt.Feed("\x1b[44mgarbage everywhere");
    const std::string bytes = Render(writer, grid);
    EXPECT_LT(bytes.size(), 80u) << int{attr};
    vt.Feed(bytes);
    EXPECT_EQ(vt.Mismatch(grid), "") << int{attr};
  }
}

// Where the terminal's erase may leave its own default background (GNU
// screen, a terminal not known), no cell is left to the erase: the first
// frame and the one after Forget write every cell, and later frames are
// diffs as everywhere.
TEST(ScreenWriter, WithoutBackgroundEraseEveryCellIsWritten) {
  for (const ColourMode mode : kModes) {
    SCOPED_TRACE(static_cast<int>(mode));
    TerminalStyle style = StyleFor(mode);
    style.erase_fills_background = false;
    ScreenWriter writer(style);
    CellGrid grid;
    grid.fill(Cell{' ', 0x07});
    for (int c = 20; c <= 60; ++c) At(grid, 13, c) = Cell{' ', 0x70};  // a box
    At(grid, 13, 30) = Cell{'A', 0x70};
    auto all_written = [](const VtermScreen& vt) {
      for (int r = 1; r <= kScreenRows; ++r)
        for (int c = 1; c <= kScreenCols; ++c)
          if (!vt.Written(r, c)) return std::to_string(r) + "," + std::to_string(c);
      return std::string();
    };
    VtermScreen vt(mode);
    vt.Feed("\x1b[44mgarbage everywhere");
    vt.Feed(Render(writer, grid));
    EXPECT_EQ(vt.Mismatch(grid), "");
    EXPECT_EQ(all_written(vt), "");

    At(grid, 13, 31) = Cell{'B', 0x70};
    const std::string diff = Render(writer, grid, {13, 32, CursorShape::kHidden});
    EXPECT_EQ(diff.rfind("\x1b[13;31H", 0), 0u);
    EXPECT_LT(diff.size(), 40u);
    vt.Feed(diff);
    EXPECT_EQ(vt.Mismatch(grid), "");

    writer.Forget();
    VtermScreen after(mode);
    after.Feed("\x1b[31mgarbage everywhere");
    after.Feed(Render(writer, grid));
    EXPECT_EQ(after.Mismatch(grid), "");
    EXPECT_EQ(all_written(after), "");
  }
}

// A form: a frame around rows 5-24 of text lines, each line its own words.
CellGrid FormShowing(int first_line) {
  CellGrid g;
  g.fill(Cell{0xCD, 0x3F});  // the frame's double line
  for (int r = 5; r <= 24; ++r) {
    std::mt19937 rng(static_cast<uint32_t>(first_line + r - 5));
    At(g, r, 1) = At(g, r, 80) = Cell{0xBA, 0x3F};
    At(g, r, 2) = At(g, r, 79) = Cell{' ', 0x3F};
    for (int c = 3; c <= 78; ++c) {
      At(g, r, c) = Cell{static_cast<uint8_t>(rng() % 5 == 0 ? ' ' : 'a' + rng() % 26), 0x1F};
    }
  }
  return g;
}

// A text scrolled by one line, down and up, is moved by the terminal: the
// screen is cell for cell what a full repaint gives, the row brought in is
// written whole (a terminal whose erase leaves its own colour shows it
// right), and the bytes are a small part of a repaint of the 20 rows. The
// same with a change beside the scroll, and with no scroll to gain.
TEST(ScreenWriter, ALineScrolledIsMovedByTheTerminal) {
  for (const Target& target : kTargets) {
    for (const bool erase_fills : {true, false}) {
      SCOPED_TRACE(static_cast<int>(target.mode) * 10 + static_cast<int>(target.charset));
      SCOPED_TRACE(erase_fills);
      TerminalStyle style = StyleFor(target.mode);
      style.charset = target.charset;
      style.erase_fills_background = erase_fills;
      ScreenWriter writer(style);
      VtermScreen vt(target.mode, target.charset);
      CellGrid grid = FormShowing(1);
      vt.Feed(Render(writer, grid, {24, 3, CursorShape::kOverwrite}));
      const struct {
        int first_line;
        int brought_in;  // the row the scroll brings in
        bool other_change;
      } steps[] = {{2, 24, false}, {3, 24, true}, {2, 5, false}, {1, 5, true}, {40, 0, false}};
      for (const auto& step : steps) {
        SCOPED_TRACE(step.first_line);
        grid = FormShowing(step.first_line);
        if (step.other_change) At(grid, 1, 40) = Cell{'*', 0x4E};
        const std::string bytes = Render(
            writer, grid, {step.brought_in ? step.brought_in : 5, 3, CursorShape::kOverwrite});
        vt.Feed(bytes);
        ASSERT_EQ(vt.Mismatch(grid), "");
        ASSERT_EQ(Controls(bytes), "");
        if (step.brought_in) {
          EXPECT_NE(bytes.find(step.brought_in == 24 ? "\x1b[5;24r\x1b[5H\x1b[M\x1b[r"
                                                     : "\x1b[5;24r\x1b[5H\x1b[L\x1b[r"),
                    std::string::npos);
          // Against the same frame written over text rows all different.
          CellGrid other = FormShowing(100);
          ScreenWriter repaint(style);
          Render(repaint, other);
          EXPECT_LT(bytes.size() * 5, Render(repaint, grid).size());
          // The terminal brings the row in erased: every cell of it is then
          // written, none left in the erase's colour.
          for (int c = 1; c <= kScreenCols; ++c) EXPECT_TRUE(vt.Written(step.brought_in, c)) << c;
        } else {
          EXPECT_EQ(bytes.find("r\x1b["), std::string::npos) << "no scroll region";
        }
      }
    }
  }
}

TEST(ScreenWriter, CursorMovesTakeTheShortestSpelling) {
  struct Case {
    int from_row, from_col, row, col;
    const char* bytes;
  } cases[] = {
      {0, 0, 1, 1, "\x1b[H"},        {0, 0, 7, 1, "\x1b[7H"},
      {0, 0, 7, 9, "\x1b[7;9H"},     {4, 4, 4, 4, ""},
      {4, 4, 4, 5, "\x1b[C"},        {4, 10, 4, 13, "\x1b[3C"},
      {4, 13, 4, 3, "\x1b[3G"},      {4, 50, 4, 48, "\x1b[2D"},
      {4, 80, 5, 1, "\x1b[E"},       {19, 30, 12, 1, "\x1b[7F"},
      {9, 30, 10, 30, "\x1b[B"},     {20, 33, 2, 33, "\x1b[2d"},
      {20, 33, 2, 34, "\x1b[2;34H"},
  };
  for (const Case& c : cases) {
    std::string out;
    ScreenWriter::AppendMove(c.from_row, c.from_col, c.row, c.col, out);
    EXPECT_EQ(out, c.bytes) << c.from_row << "," << c.from_col << " -> " << c.row << "," << c.col;
  }
}

}  // namespace
}  // namespace tq
