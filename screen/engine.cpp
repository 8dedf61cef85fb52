// Presentation: the colour override, whole-screen operations, closing
// windows (window_open.cpp opens them), display elements and display/store
// fields.
#include "screen/engine.h"

#include <algorithm>

#include "screen/screen_level.h"
#include "screen/text_area_host.h"

namespace tq {

// A byte with no capital listed here comes back unchanged, so capitals, digits and signs pass
// through.
uint8_t SelectCapital(uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 'A');
  // The small letters of code page 437 that have a capital there.
  switch (c) {
    case 0x81: return 0x9A;
    case 0x82: return 0x90;
    case 0x84: return 0x8E;
    case 0x86: return 0x8F;
    case 0x87: return 0x80;
    case 0x91: return 0x92;
    case 0x94: return 0x99;
    case 0xA4: return 0xA5;
    default: return c;
  }
}

// The result is exactly n bytes long: "abc" becomes "abc  " for 5 and "ab" for 2.
std::string PadText(std::string_view text, size_t n) {
  std::string s(text.substr(0, std::min(text.size(), n)));
  s.resize(n, ' ');
  return s;
}

Engine::Engine(Console& console, std::string version)
    : console_(console), version_(std::move(version)) {}

Engine::~Engine() = default;

void Engine::SetColourOverride(int fg, int bg) {
  // The low four foreground bits stay in place, its fifth bit moves to the top bit, and three
  // background bits go between them. Foreground 0x1E on background 1 gives 0x9E.
  override_attr_ = static_cast<uint8_t>((fg & 0x0F) | ((fg & 0x10) << 3) | ((bg & 0x07) << 4));
  override_on_ = true;
}

void Engine::ClearColourOverride() { override_on_ = false; }

void Engine::Put(int row, int col, uint8_t ch, uint8_t attr) {
  // Cells off the screen are dropped, so callers can draw a field that is partly outside it.
  if (!OnScreen(row, col)) return;
  Cell& c = console_.At(row, col);
  c.ch = ch;
  c.attr = attr;
}

void Engine::ClearRect(int row, int col, int rows, int cols) {
  row = std::clamp(row, 1, kScreenRows);
  col = std::clamp(col, 1, kScreenCols);
  // Zero or less means up to the screen edge, counted from the start position after it was
  // clamped.
  if (rows <= 0) rows = kScreenRows - row + 1;
  if (cols <= 0) cols = kScreenCols - col + 1;
  for (int r = row; r < row + rows && r <= kScreenRows; ++r) {
    for (int c = col; c < col + cols && c <= kScreenCols; ++c) {
      Cell& cell = console_.At(r, c);
      cell.ch = ' ';
      // Without an override the cell keeps its colour and only the character is blanked.
      if (override_on_) cell.attr = override_attr_;
    }
  }
  // The size recorded is the one asked for, even if the loops stopped at the screen edge.
  last_output_ = OutputPos{row, col, cols, rows};
  // Shown at once: work may follow before the next key is awaited.
  console_.Flush();
}

void Engine::ShowText(int row, int col, std::string_view text) {
  int c = col;
  for (unsigned char ch : text) {
    if (OnScreen(row, c)) {
      Cell& cell = console_.At(row, c);
      cell.ch = ch;
      if (override_on_) cell.attr = override_attr_;
    }
    ++c;
  }
  last_output_ = OutputPos{row, col, static_cast<int>(text.size()), 1};
  // A status line: it must show while the work it announces goes on.
  console_.Flush();
}

void Engine::ScrollRect(int top, int left, int rows, int cols, int n) {
  // A distance of 0, or one larger than the screen in either direction, scrolls by one row.
  if (n == 0 || n < -kScreenRows || n > kScreenRows) n = 1;
  top = std::clamp(top, 1, kScreenRows);
  left = std::clamp(left, 1, kScreenCols);
  if (rows <= 0) rows = kScreenRows - top + 1;
  if (cols <= 0) cols = kScreenCols - left + 1;
  const int bottom = std::min(kScreenRows, top + rows - 1);
  const int right = std::min(kScreenCols, left + cols - 1);
  // Only characters move; the colours stay where they are. A source row outside the rectangle
  // supplies blanks.
  auto move_row = [&](int to, int from) {
    for (int c = left; c <= right; ++c) {
      const bool in = from >= top && from <= bottom;
      console_.At(to, c).ch = in ? console_.At(from, c).ch : static_cast<uint8_t>(' ');
    }
  };
  // A positive n moves the text up, and the walk goes in the direction that reads each source row
  // before it is overwritten. For rows 5 to 10 and n = 2, row 5 takes row 7, and rows 9 and 10
  // become blank.
  if (n > 0) {
    for (int r = top; r <= bottom; ++r) move_row(r, r + n);
  } else {
    for (int r = bottom; r >= top; --r) move_row(r, r + n);
  }
  last_output_ = OutputPos{top, left, cols, rows};
}

// --- Windows ---------------------------------------------------------------

Engine::Window::Window(Window&& other) noexcept : engine_(other.engine_), depth_(other.depth_) {
  // The moved-from window must not close the level a second time; its destructor returns on the
  // null engine.
  other.engine_ = nullptr;
}

// With depth 2 and four levels open, three are closed and one stays. If closing a lower window
// already took this level away, the loop does not run.
Engine::Window::~Window() {
  if (engine_ == nullptr) return;
  // Closing a window closes whatever was opened above it as well.
  while (engine_->levels_.size() >= depth_ && !engine_->levels_.empty()) engine_->CloseTop();
}

void Engine::CloseTop() {
  if (levels_.empty()) return;
  ScreenLevel& lv = *levels_.back();
  // The index advances for cells off the screen as well, which keeps the saved cells in step with
  // their positions.
  size_t i = 0;
  for (int r = 0; r < lv.desc_.rows; ++r) {
    for (int c = 0; c < lv.desc_.cols; ++c, ++i) {
      const int row = lv.at_.top + r, col = lv.at_.left + c;
      if (OnScreen(row, col)) console_.At(row, col) = lv.beneath_[i];
    }
  }
  if (lv.saved_cursor_shape_ == CursorShape::kHidden) {
    console_.HideCursor();
  } else {
    console_.SetCursor(lv.saved_cursor_row_, lv.saved_cursor_col_, lv.saved_cursor_shape_);
  }
  // This ends the life of the level lv refers to, so the cells and the cursor are restored before
  // it.
  levels_.pop_back();
  mouse_keys_.clear();  // what a mouse report meant was meant for this screen
}

Placement Engine::WindowPosition() const {
  const ScreenLevel* lv = top();
  return lv ? lv->at_ : Placement{};
}

void Engine::HideCursor() { console_.HideCursor(); }

// --- Display elements and fields --------------------------------------------

void Engine::AssignDisplay(int number, std::string_view value) {
  ScreenLevel* lv = top();
  if (lv == nullptr || number < 1 || number > static_cast<int>(lv->displays_.size())) return;
  const DisplayState& d = lv->displays_[static_cast<size_t>(number - 1)];
  // No index variable, or a value outside the grid, means the first position.
  int p = d.grid.index ? *d.grid.index : 1;
  if (p < 1 || p > d.grid.count()) p = 1;
  // Positions run down each column first: with 3 rows, position 5 is the second row of the second
  // column. The grid must have at least one row.
  const int row = d.row + d.grid.row_step * ((p - 1) % d.grid.rows);
  const int col = d.col + d.grid.col_step * ((p - 1) / d.grid.rows);
  const uint8_t attr = d.attrs[static_cast<size_t>(p - 1)];
  // A negative width becomes 0 here, since converted to size_t it would ask for a huge string.
  const std::string shown = PadText(value, static_cast<size_t>(std::max(0, d.width)));
  for (int c = 0; c < d.width; ++c)
    Put(row, col + c, static_cast<uint8_t>(shown[static_cast<size_t>(c)]), Painted(attr));
}

OutputPos Engine::BarPosition() const {
  const ScreenLevel* lv = top();
  if (lv == nullptr) return OutputPos{};
  for (const FieldState& f : lv->fields_) {
    // The first point field in the level decides; without one the result is an empty position.
    if (f.kind != FieldKind::kPoint) continue;
    int p = f.grid.index ? *f.grid.index : 1;
    if (p < 1 || p > f.grid.count()) p = 1;
    return OutputPos{f.row + f.grid.row_step * ((p - 1) % f.grid.rows),
                     f.col + f.grid.col_step * ((p - 1) / f.grid.rows), f.width, f.height};
  }
  return OutputPos{};
}

void Engine::ForFields(int first, int last, bool store) {
  ScreenLevel* lv = top();
  if (lv == nullptr) return;
  const int count = lv->field_count();
  // Bounds of 0 stand for the first and the last field, so (0, 0) covers the whole level.
  if (first <= 0) first = 1;
  if (last <= 0 || last > count) last = count;
  for (int n = first; n <= last; ++n) {
    FieldState& f = lv->field(n);
    if (f.kind == FieldKind::kMenu) {
      // A menu field shows its highlighted item; only storing is used.
      if (store && f.menu_shown && f.element->menu_var) {
        std::string& var = *f.element->menu_var;
        // The variable's current length is kept as its width: a variable of 4 bytes receives "Yes"
        // as "Yes ". An empty one takes the item whole.
        var = var.empty() ? *f.menu_shown : PadText(*f.menu_shown, var.size());
      }
    } else if (f.kind == FieldKind::kTextArea && f.area.var != nullptr) {
      if (store) {
        StoreTextArea(f.area, f.area_shown);
      } else {
        EngineFieldHost host(*this, *lv);
        DisplayTextArea(host, f.area, f.area_shown);
      }
    }
  }
}

void Engine::DisplayFields(int first, int last) { ForFields(first, last, false); }
void Engine::StoreFields(int first, int last) { ForFields(first, last, true); }

void Engine::StoreCompletedField() {
  const int n = FieldCompleted();
  // With no field completed yet n is 0, which ForFields would take as all fields, so nothing is
  // stored.
  if (n > 0) ForFields(n, n, true);
}

bool Engine::CellsBlank(int row, int col, int height, int width) const {
  for (int r = row; r < row + height; ++r) {
    for (int c = col; c < col + width; ++c) {
      // Cells off the screen count as blank, and so does a zero byte.
      if (!OnScreen(r, c)) continue;
      const uint8_t ch = console_.At(r, c).ch;
      if (ch != ' ' && ch != 0) return false;
    }
  }
  return true;
}

}  // namespace tq
