// The point field: a highlight bar moving over the positions of a repeat
// group. Positions are numbered from 1 down the first column, then down
// the next; blank positions (or, when the procedure says how many hold an
// entry, the positions without one) are passed over.
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "screen/engine.h"
#include "screen/position_walker.h"
#include "screen/screen_level.h"
#include "terminal/key_codes.h"

namespace tq {
namespace {

// What a key does to the bar: move it to a position, choose the one it is
// on, leave the field, or nothing (a beep).
struct Move {
  enum Kind { kTo, kChoose, kForwards, kBackwards, kBeep } kind = kTo;
  int pos = 1;
};

// Where the keys take the bar over the n = rows x cols positions of the
// group's grid.
class PointNavigation {
 public:
  PointNavigation(const GroupGrid& g, std::function<bool(int)> blank, bool wrap)
      : rows_(g.rows),
        cols_(g.cols),
        all_(1, g.count(), blank),
        blank_(std::move(blank)),
        wrap_(wrap) {}

  // The first position not blank; nullopt when all are.
  std::optional<int> Start() const { return all_.First(); }

  Move OnKey(int pos, int key) const {
    Move m;
    switch (key) {
      case key::kEnter:
      case key::kBackspace:
      case key::kPgUp:
      case key::kPgDn:
      case key::kIns:
      case key::kDel:
      case key::kCtrlPgUp:
      case key::kCtrlPgDn: return {Move::kChoose, pos};
      case key::kEsc: return {Move::kBackwards, pos};
      case key::kUp:
      case key::kDown: {
        const int delta = key == key::kUp ? -1 : +1;
        m = Vertical(pos, delta);
        return m.kind == Move::kTo && m.pos == pos ? Tab(pos, delta) : m;
      }
      case key::kLeft:
      case key::kRight: {
        const int delta = key == key::kLeft ? -1 : +1;
        m = Horizontal(pos, delta);
        return m.pos == pos ? Tab(pos, delta) : m;
      }
      case key::kTab: return Tab(pos, +1);
      case key::kShiftTab: return Tab(pos, -1);
      case key::kHome: return blank_(1) ? Tab(1, +1) : Move{Move::kTo, 1};
      case key::kEnd: {
        const int n = rows_ * cols_;
        return blank_(n) ? Tab(n, -1) : Move{Move::kTo, n};
      }
      default:
        if (key >= 0x20 && key <= 0xFF) return {Move::kChoose, pos};
        return {Move::kBeep, pos};
    }
  }

 private:
  // Tab and Shift-Tab: the next or previous non-blank position.
  Move Tab(int from, int delta) const {
    if (const auto p = all_.Step(from, delta, wrap_)) return {Move::kTo, *p};
    return {delta > 0 ? Move::kForwards : Move::kBackwards, from};
  }

  // Up and Down within the column; without wrap-around the end of the
  // column leaves forwards.
  Move Vertical(int from, int delta) const {
    const int top = (from - 1) / rows_ * rows_ + 1;
    const PositionWalker column(top, top + rows_ - 1, blank_);
    if (const auto p = column.Step(from, delta, wrap_)) return {Move::kTo, *p};
    return {Move::kForwards, from};
  }

  // Left and Right along the row, always wrapping around.
  Move Horizontal(int from, int delta) const {
    const int row = (from - 1) % rows_;
    auto at = [this, row](int col) { return col * rows_ + row + 1; };
    const PositionWalker along(0, cols_ - 1, [&](int col) { return blank_(at(col)); });
    return {Move::kTo, at(*along.Step((from - 1) / rows_, delta, true))};
  }

  int rows_;
  int cols_;
  PositionWalker all_;
  std::function<bool(int)> blank_;
  bool wrap_;
};

// The bar shows only while the key is awaited: it is painted over its
// cells and the cells it covered are handed back.
std::vector<Cell> ShowBar(Console& console, const OutputPos& bar, uint8_t attr) {
  std::vector<Cell> covered;
  for (int r = bar.row; r < bar.row + bar.height; ++r) {
    for (int c = bar.col; c < bar.col + bar.width; ++c) {
      if (!OnScreen(r, c)) continue;
      covered.push_back(console.At(r, c));
      console.At(r, c).attr = attr;
    }
  }
  return covered;
}

void HideBar(Console& console, const OutputPos& bar, const std::vector<Cell>& covered) {
  size_t i = 0;
  for (int r = bar.row; r < bar.row + bar.height; ++r)
    for (int c = bar.col; c < bar.col + bar.width; ++c)
      if (OnScreen(r, c)) console.At(r, c) = covered[i++];
}

}  // namespace

FieldEnd Engine::RunPoint(ScreenLevel& level, FieldState& f) {
  level.chosen_ = 0;
  const GroupGrid& g = f.grid;
  const int n = g.count();
  auto row_of = [&](int p) { return f.row + g.row_step * ((p - 1) % g.rows); };
  auto col_of = [&](int p) { return f.col + g.col_step * ((p - 1) / g.rows); };
  // An entry whose cells show only blanks (a blank key) must still be
  // reachable, so the procedure's count wins over what the cells show.
  const int* in_use = f.element->positions_in_use;
  auto blank = [&](int p) {
    if (in_use != nullptr) return p > *in_use;
    return CellsBlank(row_of(p), col_of(p), f.height, f.width);
  };
  const PointNavigation nav(g, blank, f.element->wrap);

  if (n <= 0) return FieldEnd::kForwards;
  int pos = g.index ? *g.index : 1;
  if (pos < 1 || pos > n) pos = 1;
  if (blank(pos)) {
    const std::optional<int> first = nav.Start();
    if (!first) {
      // Nothing to point at: passed at once, and not a place to walk back to.
      f.visited = false;
      return FieldEnd::kForwards;
    }
    pos = *first;
  }

  auto set_index = [&] {
    if (g.index) *g.index = static_cast<uint8_t>(pos);
  };

  for (;;) {
    const OutputPos bar{row_of(pos), col_of(pos), f.width, f.height};
    last_output_ = bar;
    Move m{Move::kChoose, pos};
    if (!level.complete_) {
      const std::vector<Cell> covered = ShowBar(console_, bar, PaintedHighlight(f.highlight));
      const int key = ReadKey(&WheelKeys);  // the wheel moves the bar by lines
      HideBar(console_, bar, covered);
      if (IsAlerted(key)) {
        set_index();
        return FieldEnd::kAlerted;
      }
      m = nav.OnKey(pos, key);
    }
    switch (m.kind) {
      case Move::kTo: pos = m.pos; break;
      case Move::kChoose:
        set_index();
        level.chosen_ = pos;
        return FieldEnd::kForwards;
      case Move::kForwards: set_index(); return FieldEnd::kForwards;
      case Move::kBackwards: set_index(); return FieldEnd::kBackwards;
      case Move::kBeep: Beep(); break;
    }
  }
}

}  // namespace tq
