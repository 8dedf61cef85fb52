// The point field: a highlight bar moving over the positions of a repeat
// group. Positions are numbered from 1 down the first column, then down
// the next; blank positions are passed over.
#include <vector>

#include "platform/key_codes.h"
#include "screen/engine.h"
#include "screen/screen_level.h"

namespace tq {
namespace {

// Where a move ends: on a position, or leaving the field.
struct Move {
  enum Kind { kTo, kForwards, kBackwards } kind = kTo;
  int pos = 1;
};

}  // namespace

FieldEnd Engine::RunPoint(ScreenLevel& level, FieldState& f) {
  level.chosen_ = 0;
  const GroupGrid& g = f.grid;
  const int n = g.count();
  const int b = g.rows;
  auto row_of = [&](int p) { return f.row + g.row_step * ((p - 1) % b); };
  auto col_of = [&](int p) { return f.col + g.col_step * ((p - 1) / b); };
  auto blank = [&](int p) { return CellsBlank(row_of(p), col_of(p), f.height, f.width); };
  const bool wrap = f.element->wrap;

  // Tab and Shift-Tab: the next or previous non-blank position.
  auto tab = [&](int from, int delta) -> Move {
    int p = from;
    for (int tries = 0; tries < n; ++tries) {
      p += delta;
      if (p < 1 || p > n) {
        if (!wrap) return {delta > 0 ? Move::kForwards : Move::kBackwards, from};
        p = p < 1 ? n : 1;
      }
      if (!blank(p)) return {Move::kTo, p};
    }
    return {Move::kTo, from};
  };
  // Up and Down within the column; without wrap-around the end of the
  // column leaves forwards.
  auto vertical = [&](int from, int delta) -> Move {
    const int top = (from - 1) / b * b + 1, bottom = top + b - 1;
    int p = from;
    for (int tries = 0; tries < b; ++tries) {
      p += delta;
      if (p < top || p > bottom) {
        if (!wrap) return {Move::kForwards, from};
        p = p < top ? bottom : top;
      }
      if (p == from || !blank(p)) return {Move::kTo, p};
    }
    return {Move::kTo, from};
  };
  // Left and Right along the row, always wrapping around.
  auto horizontal = [&](int from, int delta) -> Move {
    const int cols = g.cols, row = (from - 1) % b;
    int c = (from - 1) / b;
    for (int tries = 0; tries < cols; ++tries) {
      c = (c + delta + cols) % cols;
      const int p = c * b + row + 1;
      if (p == from || !blank(p)) return {Move::kTo, p};
    }
    return {Move::kTo, from};
  };

  if (n <= 0) return FieldEnd::kForwards;
  int pos = g.index ? *g.index : 1;
  if (pos < 1 || pos > n) pos = 1;
  if (blank(pos)) {
    int first = 0;
    for (int p = 1; p <= n && first == 0; ++p)
      if (!blank(p)) first = p;
    if (first == 0) {
      // Nothing to point at: passed at once, and not a place to walk back to.
      f.visited = false;
      return FieldEnd::kForwards;
    }
    pos = first;
  }

  auto set_index = [&] {
    if (g.index) *g.index = static_cast<uint8_t>(pos);
  };
  auto choose = [&] {
    set_index();
    level.chosen_ = pos;
    return FieldEnd::kForwards;
  };

  for (;;) {
    const int row = row_of(pos), col = col_of(pos);
    last_output_ = OutputPos{row, col, f.width, f.height};
    if (level.complete_) return choose();

    // The bar shows only while the key is awaited.
    std::vector<Cell> saved;
    for (int r = row; r < row + f.height; ++r) {
      for (int c = col; c < col + f.width; ++c) {
        if (r > kScreenRows || c > kScreenCols) continue;
        saved.push_back(console_.At(r, c));
        console_.At(r, c).attr = PaintedHighlight(f.highlight);
      }
    }
    const int key = ReadKey(&WheelKeys);  // the wheel moves the bar by lines
    size_t i = 0;
    for (int r = row; r < row + f.height; ++r)
      for (int c = col; c < col + f.width; ++c)
        if (r <= kScreenRows && c <= kScreenCols) console_.At(r, c) = saved[i++];

    if (IsAlerted(key)) {
      set_index();
      return FieldEnd::kAlerted;
    }
    Move m;
    switch (key) {
      case key::kEnter:
      case key::kBackspace:
      case key::kPgUp:
      case key::kPgDn:
      case key::kIns:
      case key::kDel:
      case key::kCtrlPgUp:
      case key::kCtrlPgDn:
        return choose();
      case key::kEsc:
        set_index();
        return FieldEnd::kBackwards;
      case key::kUp:
        m = vertical(pos, -1);
        if (m.kind == Move::kTo && m.pos == pos) m = tab(pos, -1);
        break;
      case key::kDown:
        m = vertical(pos, +1);
        if (m.kind == Move::kTo && m.pos == pos) m = tab(pos, +1);
        break;
      case key::kLeft:
        m = horizontal(pos, -1);
        if (m.pos == pos) m = tab(pos, -1);
        break;
      case key::kRight:
        m = horizontal(pos, +1);
        if (m.pos == pos) m = tab(pos, +1);
        break;
      case key::kTab:
        m = tab(pos, +1);
        break;
      case key::kShiftTab:
        m = tab(pos, -1);
        break;
      case key::kHome:
        m = blank(1) ? tab(1, +1) : Move{Move::kTo, 1};
        break;
      case key::kEnd:
        m = blank(n) ? tab(n, -1) : Move{Move::kTo, n};
        break;
      default:
        if (key >= 0x20 && key <= 0xFF) return choose();
        Beep();
        continue;
    }
    if (m.kind == Move::kForwards) {
      set_index();
      return FieldEnd::kForwards;
    }
    if (m.kind == Move::kBackwards) {
      set_index();
      return FieldEnd::kBackwards;
    }
    pos = m.pos;
  }
}

}  // namespace tq
