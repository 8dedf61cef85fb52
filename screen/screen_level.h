// One open screen as the engine keeps it: the description resolved to
// screen coordinates and attributes, the cells saved beneath the window,
// and the input state of its fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screen/engine.h"
#include "screen/menu_neighbours.h"
#include "screen/screen_desc.h"
#include "screen/text_area.h"
#include "terminal/console.h"

namespace tq {

inline bool OnScreen(int row, int col) {
  return row >= 1 && row <= kScreenRows && col >= 1 && col <= kScreenCols;
}

// A select character in capitals (ASCII and the code page 437 letters
// that have a capital there).
uint8_t SelectCapital(uint8_t c);
// The text blank-padded or cut to n characters.
std::string PadText(std::string_view text, size_t n);

struct MenuItemState {
  int row = 1;  // screen position of the item's text
  int col = 1;
  int width = 0;
  uint8_t highlight = 0x70;
  uint8_t select = ' ';  // select character, already in capitals
  std::string text;
  Neighbours next{-1, -1, -1, -1};
};

// A repeat group's grid: position i (from 0) lies at
// (row + row_step * (i mod rows), col + col_step * (i div rows)).
struct GroupGrid {
  int rows = 1;
  int cols = 1;
  int row_step = 1;
  int col_step = 1;
  uint8_t* index = nullptr;
  int count() const { return rows * cols; }
};

struct FieldState {
  const Element* element = nullptr;
  FieldKind kind = FieldKind::kStop;
  int row = 1;  // screen position
  int col = 1;
  int width = 0;
  int height = 1;
  uint8_t attr = 0x07;
  uint8_t highlight = 0x07;
  bool visited = false;

  // Menu field.
  std::vector<MenuItemState> items;
  std::optional<std::string> menu_shown;  // what store fields copies
  // Point field.
  GroupGrid grid;
  // Text-area field.
  TextAreaGeometry area;
  std::vector<uint8_t> area_shown;
};

struct DisplayState {
  int row = 1;  // screen position of the first grid position
  int col = 1;
  int width = 1;
  // The attribute at each position of the group: the colour beneath may
  // differ from one position to the next.
  std::vector<uint8_t> attrs;
  GroupGrid grid;  // one position when not in a group
};

class ScreenLevel {
 public:
  ScreenLevel(const ScreenDesc& desc, Placement at) : desc_(desc), at_(at) {}

  const ScreenDesc& desc_;
  Placement at_;
  std::vector<Cell> beneath_;  // the window's rectangle, row by row
  int saved_cursor_row_ = 1;
  int saved_cursor_col_ = 1;
  CursorShape saved_cursor_shape_ = CursorShape::kHidden;

  std::vector<FieldState> fields_;
  std::vector<DisplayState> displays_;
  int current_ = 1;    // where the next accept starts
  int completed_ = 0;  // the field just completed
  int chosen_ = 0;
  bool complete_ = false;

  int field_count() const { return static_cast<int>(fields_.size()); }
  FieldState& field(int n) { return fields_[static_cast<size_t>(n - 1)]; }
};

}  // namespace tq
