// Presentation: the colour override, whole-screen operations, opening and
// closing windows, display elements and display/store fields.
#include "screen/engine.h"

#include <algorithm>

#include "screen/screen_level.h"
#include "screen/text_area_host.h"

namespace tq {
namespace {

uint8_t ApplyOptions(uint8_t attr, const Colour& c) {
  if (c.blink) attr |= 0x80;
  if (c.intense) attr |= 0x08;
  if (c.reverse) attr = ReverseAttr(attr);
  return attr;
}

bool Inside(int row, int col) {
  return row >= 1 && row <= kScreenRows && col >= 1 && col <= kScreenCols;
}

// Works out the attributes of a description's elements in window
// coordinates: the colour beneath a cell is the last colour area that
// covers it, else the window colour.
class AttrResolver {
 public:
  explicit AttrResolver(const ScreenDesc& desc)
      : desc_(desc), window_(ApplyOptions(desc.colour.attr, desc.colour)) {}
  uint8_t window() const { return window_; }
  uint8_t Beneath(int row, int col) const {
    uint8_t attr = window_;
    for (const Element& e : desc_.elements) {
      if (e.kind == ElementKind::kArea && row >= e.row && row < e.row + e.rows &&
          col >= e.col && col < e.col + e.cols) {
        attr = e.colour.attr;
      }
    }
    return attr;
  }
  uint8_t Of(const Colour& c, int row, int col) const {
    return ApplyOptions(c.beneath ? Beneath(row, col) : c.attr, c);
  }

 private:
  const ScreenDesc& desc_;
  uint8_t window_;
};

GroupGrid GridOf(const ScreenDesc& desc, int group) {
  GroupGrid g;
  if (group >= 1 && group <= static_cast<int>(desc.elements.size())) {
    const Element& r = desc.elements[static_cast<size_t>(group - 1)];
    if (r.kind == ElementKind::kRepeat) {
      g.rows = std::max(1, r.rows);
      g.cols = std::max(1, r.cols);
      g.row_step = r.row_step;
      g.col_step = r.col_step;
      g.index = r.index;
    }
  }
  return g;
}

}  // namespace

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

std::string PadText(std::string_view text, size_t n) {
  std::string s(text.substr(0, std::min(text.size(), n)));
  s.resize(n, ' ');
  return s;
}

Engine::Engine(Console& console, std::string version)
    : console_(console), version_(std::move(version)) {}

Engine::~Engine() = default;

void Engine::SetColourOverride(int fg, int bg) {
  override_attr_ = static_cast<uint8_t>((fg & 0x0F) | ((fg & 0x10) << 3) | ((bg & 0x07) << 4));
  override_on_ = true;
}

void Engine::ClearColourOverride() { override_on_ = false; }

void Engine::Put(int row, int col, uint8_t ch, uint8_t attr) {
  if (!Inside(row, col)) return;
  Cell& c = console_.At(row, col);
  c.ch = ch;
  c.attr = attr;
}

void Engine::ClearRect(int row, int col, int rows, int cols) {
  row = std::clamp(row, 1, kScreenRows);
  col = std::clamp(col, 1, kScreenCols);
  if (rows <= 0) rows = kScreenRows - row + 1;
  if (cols <= 0) cols = kScreenCols - col + 1;
  for (int r = row; r < row + rows && r <= kScreenRows; ++r) {
    for (int c = col; c < col + cols && c <= kScreenCols; ++c) {
      Cell& cell = console_.At(r, c);
      cell.ch = ' ';
      if (override_on_) cell.attr = override_attr_;
    }
  }
  last_output_ = OutputPos{row, col, cols, rows};
  // Shown at once: work may follow before the next key is awaited.
  console_.Flush();
}

void Engine::ShowText(int row, int col, std::string_view text) {
  int c = col;
  for (unsigned char ch : text) {
    if (Inside(row, c)) {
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
  if (n == 0 || n < -kScreenRows || n > kScreenRows) n = 1;
  top = std::clamp(top, 1, kScreenRows);
  left = std::clamp(left, 1, kScreenCols);
  if (rows <= 0) rows = kScreenRows - top + 1;
  if (cols <= 0) cols = kScreenCols - left + 1;
  const int bottom = std::min(kScreenRows, top + rows - 1);
  const int right = std::min(kScreenCols, left + cols - 1);
  auto move_row = [&](int to, int from) {
    for (int c = left; c <= right; ++c) {
      const bool in = from >= top && from <= bottom;
      console_.At(to, c).ch = in ? console_.At(from, c).ch : static_cast<uint8_t>(' ');
    }
  };
  if (n > 0) {
    for (int r = top; r <= bottom; ++r) move_row(r, r + n);
  } else {
    for (int r = bottom; r >= top; --r) move_row(r, r + n);
  }
  last_output_ = OutputPos{top, left, cols, rows};
}

// --- Windows ---------------------------------------------------------------

Engine::Window::Window(Window&& other) noexcept
    : engine_(other.engine_), depth_(other.depth_) {
  other.engine_ = nullptr;
}

Engine::Window::~Window() {
  if (engine_ == nullptr) return;
  // Closing a window closes whatever was opened above it as well.
  while (engine_->levels_.size() >= depth_ && !engine_->levels_.empty()) engine_->CloseTop();
}

Engine::Window Engine::Open(const ScreenDesc& desc) {
  const Placement at = PlaceWindow(desc.rows, desc.cols, last_output_);
  auto level = std::make_unique<ScreenLevel>(desc, at);
  ScreenLevel& lv = *level;
  lv.saved_cursor_row_ = console_.cursor_row();
  lv.saved_cursor_col_ = console_.cursor_col();
  lv.saved_cursor_shape_ = console_.cursor_shape();

  // Save what lies beneath, then fill the window with blanks.
  const AttrResolver attrs(desc);
  lv.beneath_.reserve(static_cast<size_t>(desc.rows * desc.cols));
  for (int r = 0; r < desc.rows; ++r) {
    for (int c = 0; c < desc.cols; ++c) {
      const int row = at.top + r, col = at.left + c;
      lv.beneath_.push_back(Inside(row, col) ? console_.At(row, col) : Cell{});
      Put(row, col, ' ', Painted(attrs.window()));
    }
  }
  levels_.push_back(std::move(level));
  mouse_keys_.clear();  // keys of a report read on the screen below

  // Cells of the window only: text that runs past its edge is cut there.
  auto put = [&](int wrow, int wcol, uint8_t ch, uint8_t attr) {
    if (wrow < 1 || wrow > desc.rows || wcol < 1 || wcol > desc.cols) return;
    Put(at.top + wrow - 1, at.left + wcol - 1, ch, Painted(attr));
  };
  auto paint = [&](int wrow, int wcol, uint8_t attr) {
    if (wrow < 1 || wrow > desc.rows || wcol < 1 || wcol > desc.cols) return;
    const int row = at.top + wrow - 1, col = at.left + wcol - 1;
    if (Inside(row, col)) console_.At(row, col).attr = Painted(attr);
  };

  for (const Element& e : desc.elements) {
    if (e.kind != ElementKind::kArea) continue;
    for (int r = 0; r < e.rows; ++r)
      for (int c = 0; c < e.cols; ++c) put(e.row + r, e.col + c, ' ', e.colour.attr);
  }

  FieldState* menu = nullptr;  // the menu field that items belong to
  for (const Element& e : desc.elements) {
    const GroupGrid grid = GridOf(desc, e.group);
    const int positions = e.group ? grid.count() : 1;
    auto pos_row = [&](int i) { return e.row + grid.row_step * (i % grid.rows); };
    auto pos_col = [&](int i) { return e.col + grid.col_step * (i / grid.rows); };
    switch (e.kind) {
      case ElementKind::kText:
        for (int i = 0; i < positions; ++i) {
          const int r = pos_row(i), c0 = pos_col(i);
          const uint8_t attr = attrs.Of(e.colour, r, c0);
          int c = c0;
          for (unsigned char ch : e.text) put(r, c++, ch == 0 ? ' ' : ch, attr);
        }
        break;
      case ElementKind::kItem: {
        const uint8_t attr = attrs.Of(e.colour, e.row, e.col);
        int c = e.col;
        for (unsigned char ch : e.text) put(e.row, c++, ch == 0 ? ' ' : ch, attr);
        if (menu == nullptr) break;
        MenuItemState item;
        item.row = at.top + e.row - 1;
        item.col = at.left + e.col - 1;
        item.width = static_cast<int>(e.text.size());
        item.highlight = e.highlight.value_or(HighlightReverse(attr));
        item.text = e.text;
        const uint8_t sel = static_cast<uint8_t>(
            e.select_key != 0 ? e.select_key : (e.text.empty() ? ' ' : e.text[0]));
        item.select = SelectCapital(sel);
        menu->items.push_back(std::move(item));
        break;
      }
      case ElementKind::kDisplay: {
        DisplayState d;
        d.row = at.top + e.row - 1;
        d.col = at.left + e.col - 1;
        d.width = e.cols;
        d.grid = e.group ? grid : GroupGrid{};
        for (int i = 0; i < positions; ++i) {
          d.attrs.push_back(attrs.Of(e.colour, pos_row(i), pos_col(i)));
          for (int c = 0; c < e.cols; ++c) paint(pos_row(i), pos_col(i) + c, d.attrs.back());
        }
        lv.displays_.push_back(std::move(d));
        break;
      }
      case ElementKind::kField: {
        FieldState f;
        f.element = &e;
        f.kind = e.field;
        f.row = at.top + e.row - 1;
        f.col = at.left + e.col - 1;
        f.attr = attrs.Of(e.colour, e.row, e.col);
        f.highlight = e.highlight.value_or(HighlightReverse(f.attr));
        switch (e.field) {
          case FieldKind::kStop:
          case FieldKind::kMenu:
            break;
          case FieldKind::kPause:
            f.width = static_cast<int>(e.text.size());
            break;
          case FieldKind::kPoint:
            f.grid = grid;
            f.width = e.cols;
            f.height = e.rows;
            break;
          case FieldKind::kTextArea: {
            const int w = std::max(1, e.cols);
            const int lines = static_cast<int>((e.text_len + static_cast<size_t>(w) - 1) /
                                               static_cast<size_t>(w));
            f.width = w;
            f.height = std::min(e.rows, lines);
            f.area.row = f.row;
            f.area.col = f.col;
            f.area.rows = f.height;
            f.area.cols = w;
            f.area.attr = f.attr;
            f.area.edit_attr = e.highlight.value_or(f.attr);
            f.area.options = e.text_area;
            f.area.var = e.text_var;
            f.area.len = e.text_len;
            for (int r = 0; r < f.height; ++r)
              for (int c = 0; c < w; ++c) paint(e.row + r, e.col + c, f.attr);
            break;
          }
        }
        lv.fields_.push_back(std::move(f));
        menu = e.field == FieldKind::kMenu ? &lv.fields_.back() : nullptr;
        break;
      }
      case ElementKind::kRepeat:
      case ElementKind::kArea:
        break;
    }
  }

  for (FieldState& f : lv.fields_) {
    if (f.kind != FieldKind::kMenu) continue;
    std::vector<ItemBox> boxes;
    for (const MenuItemState& item : f.items) boxes.push_back({item.row, item.col, item.width});
    const std::vector<Neighbours> links = MenuNeighbours(boxes, f.element->wrap);
    for (size_t i = 0; i < f.items.size(); ++i) f.items[i].next = links[i];
  }

  last_key_ = 0;
  return Window(this, levels_.size());
}

void Engine::CloseTop() {
  if (levels_.empty()) return;
  ScreenLevel& lv = *levels_.back();
  size_t i = 0;
  for (int r = 0; r < lv.desc_.rows; ++r) {
    for (int c = 0; c < lv.desc_.cols; ++c, ++i) {
      const int row = lv.at_.top + r, col = lv.at_.left + c;
      if (Inside(row, col)) console_.At(row, col) = lv.beneath_[i];
    }
  }
  if (lv.saved_cursor_shape_ == CursorShape::kHidden) {
    console_.HideCursor();
  } else {
    console_.SetCursor(lv.saved_cursor_row_, lv.saved_cursor_col_, lv.saved_cursor_shape_);
  }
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
  int p = d.grid.index ? *d.grid.index : 1;
  if (p < 1 || p > d.grid.count()) p = 1;
  const int row = d.row + d.grid.row_step * ((p - 1) % d.grid.rows);
  const int col = d.col + d.grid.col_step * ((p - 1) / d.grid.rows);
  const uint8_t attr = d.attrs[static_cast<size_t>(p - 1)];
  const std::string shown = PadText(value, static_cast<size_t>(std::max(0, d.width)));
  for (int c = 0; c < d.width; ++c)
    Put(row, col + c, static_cast<uint8_t>(shown[static_cast<size_t>(c)]), Painted(attr));
}

OutputPos Engine::BarPosition() const {
  const ScreenLevel* lv = top();
  if (lv == nullptr) return OutputPos{};
  for (const FieldState& f : lv->fields_) {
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
  if (first <= 0) first = 1;
  if (last <= 0 || last > count) last = count;
  for (int n = first; n <= last; ++n) {
    FieldState& f = lv->field(n);
    if (f.kind == FieldKind::kMenu) {
      // A menu field shows its highlighted item; only storing is used.
      if (store && f.menu_shown && f.element->menu_var) {
        std::string& var = *f.element->menu_var;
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
  if (n > 0) ForFields(n, n, true);
}

bool Engine::CellsBlank(int row, int col, int height, int width) const {
  for (int r = row; r < row + height; ++r) {
    for (int c = col; c < col + width; ++c) {
      if (!Inside(r, c)) continue;
      const uint8_t ch = console_.At(r, c).ch;
      if (ch != ' ' && ch != 0) return false;
    }
  }
  return true;
}

}  // namespace tq
