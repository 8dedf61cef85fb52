#include <gtest/gtest.h>

#include "screen/engine.h"
#include "screen_fixture.h"
#include "terminal/key_codes.h"

namespace tq::test {
namespace {

struct PlaceCase {
  OutputPos last;
  int rows, cols;
  int top, left;
};

TEST(PlaceWindow, FollowsTheLastOutput) {
  const PlaceCase cases[] = {
      {{1, 1, 80}, 19, 40, 2, 21},    // the menu after a whole-screen clear
      {{12, 30, 22}, 5, 42, 13, 20},  // the list below "Enter Bible TaleQuarry"
      {{16, 38, 4}, 11, 55, 5, 13},   // above "Quit": no room below
      {{5, 79, 0}, 11, 55, 6, 25},    // right-aligned with the last column
      {{12, 30, 22}, 11, 55, 13, 13}, {{14, 30, 22}, 11, 55, 15, 13},
      {{5, 3, 76}, 11, 55, 6, 13},  // the text area of the update form
      {{10, 5, 2}, 20, 10, 3, 7},   // neither above nor below: centred
      {{1, 90, 0}, 3, 10, 2, 71},   // a column past the edge counts as 80
  };
  for (const PlaceCase& c : cases) {
    const Placement p = PlaceWindow(c.rows, c.cols, c.last);
    EXPECT_EQ(p.top, c.top) << c.last.row << "," << c.last.col << "," << c.last.width;
    EXPECT_EQ(p.left, c.left) << c.last.row << "," << c.last.col << "," << c.last.width;
  }
}

TEST(PlaceWindow, FullScreenAlwaysAtTheTopLeft) {
  for (int row = 1; row <= 25; row += 4) {
    for (int col = 1; col <= 80; col += 13) {
      for (int width : {0, 1, 22, 80}) {
        const Placement p = PlaceWindow(25, 80, OutputPos{row, col, width});
        EXPECT_EQ(p.top, 1);
        EXPECT_EQ(p.left, 1) << row << "," << col << "," << width;
      }
    }
  }
}

TEST(Attributes, ReverseAndHighlightReverse) {
  struct {
    uint8_t a, reverse, highlight;
  } cases[] = {
      {0x3F, 0x7B, 0x73}, {0x70, 0x07, 0x07}, {0x1F, 0x79, 0x71},
      {0x4F, 0x7C, 0x74}, {0xBE, 0xEB, 0xE3}, {0x00, 0x00, 0x00},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReverseAttr(c.a), c.reverse) << int(c.a);
    EXPECT_EQ(HighlightReverse(c.a), c.highlight) << int(c.a);
  }
}

TEST_F(EngineTest, ColourOverrideAttribute) {
  struct {
    int fg, bg;
    uint8_t attr;
  } cases[] = {{7, 0, 0x07}, {15, 1, 0x1F}, {16 + 14, 3, 0xBE}, {31, 7, 0xFF}, {0, 4, 0x40}};
  for (const auto& c : cases) {
    e.SetColourOverride(c.fg, c.bg);
    EXPECT_EQ(e.Painted(0x3F), c.attr) << c.fg << "," << c.bg;
  }
  e.ClearColourOverride();
  EXPECT_EQ(e.Painted(0x3F), 0x3F);
}

// Window colour options, colour beneath, colour areas and the element
// options in their order.
TEST_F(EngineTest, ElementAttributes) {
  ScreenDesc d;
  d.colour = Attr(0x3F);
  d.elements = {
      Area({.row = 2, .col = 10, .rows = 1, .cols = 6, .attr = 0x3E}),
      // The area's 0x3E, blinking.
      Text({.row = 2, .col = 10, .text = "Escape", .colour = Beneath().Blink()}),
      Text({.row = 3, .col = 1, .text = "xxxxxxxx", .colour = Attr(0x3F)}),
      Area({.row = 3, .col = 2, .rows = 1, .cols = 3, .attr = 0x70}),
      // Overwrites the area's first cell; the next still takes the area's colour.
      Text({.row = 3, .col = 1, .text = "ab", .colour = Attr(0x3F)}),
      Text({.row = 3, .col = 2, .text = "c", .colour = Beneath()}),
      Text({.row = 4, .col = 1, .text = "r", .colour = Beneath().Reverse()}),  // 0x3F reversed
      Text({.row = 4, .col = 2, .text = "i", .colour = Attr(0x12).Intense()}),
      Text({.row = 4, .col = 3, .text = "all", .colour = Attr(0x12).Blink().Intense().Reverse()}),
  };
  auto w = e.Open(d);
  EXPECT_EQ(con.Text(2, 10, 15), "Escape");
  EXPECT_EQ(con.AttrAt(2, 10), 0xBE);
  EXPECT_EQ(con.AttrAt(2, 16), 0x3F);
  EXPECT_EQ(con.AttrAt(3, 2), 0x70);
  EXPECT_EQ(con.Text(3, 1, 2), "ac");
  // A later text of its own colour took the rest of the area's cells.
  EXPECT_EQ(con.Text(3, 3, 3), "x");
  EXPECT_EQ(con.AttrAt(3, 3), 0x3F);
  EXPECT_EQ(con.AttrAt(4, 1), 0x7B);
  EXPECT_EQ(con.AttrAt(4, 2), 0x1A);
  EXPECT_EQ(con.AttrAt(4, 3), ReverseAttr(0x9A));
}

TEST_F(EngineTest, WindowColourOptions) {
  ScreenDesc d;
  d.rows = 2;
  d.cols = 3;
  d.colour = Attr(0x17).Blink().Intense().Reverse();
  d.elements = {Text({.row = 1, .col = 1, .text = "b", .colour = Beneath()})};
  auto w = e.Open(d);
  const Placement at = e.WindowPosition();
  EXPECT_EQ(con.AttrAt(at.top, at.left), 0xF9);
  EXPECT_EQ(con.AttrAt(at.top + 1, at.left + 2), 0xF9);
}

TEST_F(EngineTest, OverrideRepaintsWindowsAndHighlights) {
  ScreenDesc d;
  d.rows = 5;
  d.cols = 20;
  d.colour = Attr(0x3F);
  std::string var;
  d.elements = {
      Text({.row = 1, .col = 1, .text = "title", .colour = Attr(0x1E)}),
      MenuField({.row = 2, .col = 1, .var = &var, .wrap = false, .select_chooses = false}),
      MenuItem({.row = 3, .col = 2, .text = "Item", .colour = Attr(0x3F), .highlight = 0x70})};
  e.SetColourOverride(7, 0);
  auto w = e.Open(d);
  const Placement at = e.WindowPosition();
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 20; ++c) EXPECT_EQ(con.AttrAt(at.top + r, at.left + c), 0x07);
  con.Type(key::kEnter);
  e.Accept();
  // While waiting the highlight was the override's reverse.
  ASSERT_EQ(con.seen.size(), 1u);
  EXPECT_EQ(PeekConsole::AttrOf(con.seen[0].cells, at.top + 2, at.left + 1), 0x70);
}

}  // namespace
}  // namespace tq::test
