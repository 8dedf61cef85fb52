// Opening a window: what lies beneath is saved, the description is painted
// into the window, the states of its fields and display elements are
// built, and each menu's items are linked to their neighbours.
#include <algorithm>
#include <cassert>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "screen/description_check.h"
#include "screen/engine.h"
#include "screen/menu_neighbours.h"
#include "screen/screen_level.h"

namespace tq {
namespace {

uint8_t ApplyOptions(uint8_t attr, const Colour& c) {
  if (c.blink) attr |= 0x80;
  if (c.intense) attr |= 0x08;
  if (c.reverse) attr = ReverseAttr(attr);
  return attr;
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
      if (e.kind == ElementKind::kArea && row >= e.row && row < e.row + e.rows && col >= e.col &&
          col < e.col + e.cols) {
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

// The places of the repeat group an element names. A group that names no
// repeat group is a fault the description check finds (Open asserts it);
// past it the element shows once.
GroupGrid GridOf(const ScreenDesc& desc, std::string_view group) {
  GroupGrid g;
  if (group.empty()) return g;
  const auto repeat = std::find_if(
      desc.elements.begin(), desc.elements.end(),
      [&](const Element& e) { return e.kind == ElementKind::kRepeat && e.name == group; });
  if (repeat == desc.elements.end()) return g;
  g.rows = std::max(1, repeat->rows);
  g.cols = std::max(1, repeat->cols);
  g.row_step = repeat->row_step;
  g.col_step = repeat->col_step;
  g.index = repeat->index;
  return g;
}

// Where an element shows, in window coordinates: once, or at each place of
// its repeat group.
struct ElementPlaces {
  ElementPlaces(const ScreenDesc& desc, const Element& element)
      : e(element), grid(GridOf(desc, e.group)), count(e.group.empty() ? 1 : grid.count()) {}
  int Row(int i) const { return e.row + grid.row_step * (i % grid.rows); }
  int Col(int i) const { return e.col + grid.col_step * (i / grid.rows); }

  const Element& e;
  GroupGrid grid;
  int count;
};

// The cells a text-area field takes: its width, and as many rows of it as
// its text fills (no more than the rows given).
struct TextAreaSize {
  explicit TextAreaSize(const Element& e)
      : width(std::max(1, e.cols)),
        height(std::min(e.rows, static_cast<int>((e.text_len + static_cast<size_t>(width) - 1) /
                                                 static_cast<size_t>(width)))) {}
  int width;
  int height;
};

// The cells of one window, in window coordinates: what runs past its edge
// is cut there. Attributes are written as the engine paints them (the
// colour override's, when on).
class WindowCells {
 public:
  WindowCells(Console& console, const Engine& engine, const ScreenLevel& level)
      : console_(console),
        engine_(engine),
        rows_(level.desc_.rows),
        cols_(level.desc_.cols),
        at_(level.at_) {}

  void Put(int wrow, int wcol, uint8_t ch, uint8_t attr) {
    if (Cell* cell = At(wrow, wcol)) {
      cell->ch = ch;
      cell->attr = engine_.Painted(attr);
    }
  }
  // A text; the character 0 in it is a blank.
  void Write(int wrow, int wcol, std::string_view text, uint8_t attr) {
    for (unsigned char ch : text) Put(wrow, wcol++, ch == 0 ? ' ' : ch, attr);
  }
  // The attribute only: the character stays.
  void Paint(int wrow, int wcol, uint8_t attr) {
    if (Cell* cell = At(wrow, wcol)) cell->attr = engine_.Painted(attr);
  }

 private:
  Cell* At(int wrow, int wcol) {
    if (wrow < 1 || wrow > rows_ || wcol < 1 || wcol > cols_) return nullptr;
    const int row = at_.top + wrow - 1, col = at_.left + wcol - 1;
    return OnScreen(row, col) ? &console_.At(row, col) : nullptr;
  }

  Console& console_;
  const Engine& engine_;  // how it paints
  int rows_;
  int cols_;
  Placement at_;
};

// The cursor and the cells of the window's rectangle, to be put back when
// it closes.
void SaveBeneath(Console& console, ScreenLevel& lv) {
  lv.saved_cursor_row_ = console.cursor_row();
  lv.saved_cursor_col_ = console.cursor_col();
  lv.saved_cursor_shape_ = console.cursor_shape();
  lv.beneath_.reserve(static_cast<size_t>(lv.desc_.rows * lv.desc_.cols));
  for (int r = 0; r < lv.desc_.rows; ++r) {
    for (int c = 0; c < lv.desc_.cols; ++c) {
      const int row = lv.at_.top + r, col = lv.at_.left + c;
      lv.beneath_.push_back(OnScreen(row, col) ? console.At(row, col) : Cell{});
    }
  }
}

// Blanks in the window colour, the colour areas, then the elements in the
// order of the description: texts and items with their characters,
// display elements and text-area fields with their attributes.
void PaintWindow(WindowCells& cells, const ScreenDesc& desc, const AttrResolver& attrs) {
  for (int r = 1; r <= desc.rows; ++r)
    for (int c = 1; c <= desc.cols; ++c) cells.Put(r, c, ' ', attrs.window());

  for (const Element& e : desc.elements) {
    if (e.kind != ElementKind::kArea) continue;
    for (int r = 0; r < e.rows; ++r)
      for (int c = 0; c < e.cols; ++c) cells.Put(e.row + r, e.col + c, ' ', e.colour.attr);
  }

  for (const Element& e : desc.elements) {
    const ElementPlaces at(desc, e);
    switch (e.kind) {
      case ElementKind::kText:
        for (int i = 0; i < at.count; ++i)
          cells.Write(at.Row(i), at.Col(i), e.text, attrs.Of(e.colour, at.Row(i), at.Col(i)));
        break;
      case ElementKind::kItem:
        cells.Write(e.row, e.col, e.text, attrs.Of(e.colour, e.row, e.col));
        break;
      case ElementKind::kDisplay:
        for (int i = 0; i < at.count; ++i) {
          const uint8_t attr = attrs.Of(e.colour, at.Row(i), at.Col(i));
          for (int c = 0; c < e.cols; ++c) cells.Paint(at.Row(i), at.Col(i) + c, attr);
        }
        break;
      case ElementKind::kField:
        if (e.field == FieldKind::kTextArea) {
          const TextAreaSize size(e);
          const uint8_t attr = attrs.Of(e.colour, e.row, e.col);
          for (int r = 0; r < size.height; ++r)
            for (int c = 0; c < size.width; ++c) cells.Paint(e.row + r, e.col + c, attr);
        }
        break;
      case ElementKind::kRepeat:
      case ElementKind::kArea: break;
    }
  }
}

MenuItemState ItemState(const Element& e, Placement at, const AttrResolver& attrs) {
  MenuItemState item;
  item.row = at.top + e.row - 1;
  item.col = at.left + e.col - 1;
  item.width = static_cast<int>(e.text.size());
  item.highlight = e.highlight.value_or(HighlightReverse(attrs.Of(e.colour, e.row, e.col)));
  item.text = e.text;
  const uint8_t sel =
      static_cast<uint8_t>(e.select_key != 0 ? e.select_key : (e.text.empty() ? ' ' : e.text[0]));
  item.select = SelectCapital(sel);
  return item;
}

DisplayState DisplayStateOf(const ElementPlaces& places, Placement at, const AttrResolver& attrs) {
  const Element& e = places.e;
  DisplayState d;
  d.row = at.top + e.row - 1;
  d.col = at.left + e.col - 1;
  d.width = e.cols;
  d.grid = e.group.empty() ? GroupGrid{} : places.grid;
  for (int i = 0; i < places.count; ++i)
    d.attrs.push_back(attrs.Of(e.colour, places.Row(i), places.Col(i)));
  return d;
}

FieldState FieldStateOf(const ElementPlaces& places, Placement at, const AttrResolver& attrs) {
  const Element& e = places.e;
  FieldState f;
  f.element = &e;
  f.kind = e.field;
  f.row = at.top + e.row - 1;
  f.col = at.left + e.col - 1;
  f.attr = attrs.Of(e.colour, e.row, e.col);
  f.highlight = e.highlight.value_or(HighlightReverse(f.attr));
  switch (e.field) {
    case FieldKind::kStop:
    case FieldKind::kMenu: break;
    case FieldKind::kPause: f.width = static_cast<int>(e.text.size()); break;
    case FieldKind::kPoint:
      f.grid = places.grid;
      f.width = e.cols;
      f.height = e.rows;
      break;
    case FieldKind::kTextArea: {
      const TextAreaSize size(e);
      f.width = size.width;
      f.height = size.height;
      f.area.row = f.row;
      f.area.col = f.col;
      f.area.rows = f.height;
      f.area.cols = size.width;
      f.area.attr = f.attr;
      f.area.edit_attr = e.highlight.value_or(f.attr);
      f.area.options = e.text_area;
      f.area.var = e.text_var;
      f.area.len = e.text_len;
      break;
    }
  }
  return f;
}

// The fields and display elements in the order of the description, in
// screen coordinates. Items belong to the menu field just before them;
// items after any other field belong to none.
void BuildFieldStates(ScreenLevel& lv, const AttrResolver& attrs) {
  std::optional<size_t> menu;
  for (const Element& e : lv.desc_.elements) {
    const ElementPlaces places(lv.desc_, e);
    switch (e.kind) {
      case ElementKind::kItem:
        if (menu) lv.fields_[*menu].items.push_back(ItemState(e, lv.at_, attrs));
        break;
      case ElementKind::kDisplay:
        lv.displays_.push_back(DisplayStateOf(places, lv.at_, attrs));
        break;
      case ElementKind::kField:
        lv.fields_.push_back(FieldStateOf(places, lv.at_, attrs));
        menu = e.field == FieldKind::kMenu ? std::optional(lv.fields_.size() - 1) : std::nullopt;
        break;
      case ElementKind::kText:
      case ElementKind::kRepeat:
      case ElementKind::kArea: break;
    }
  }
}

// Which item the highlight goes to on each cursor key.
void LinkMenuNeighbours(ScreenLevel& lv) {
  for (FieldState& f : lv.fields_) {
    if (f.kind != FieldKind::kMenu) continue;
    std::vector<ItemBox> boxes;
    for (const MenuItemState& item : f.items) boxes.push_back({item.row, item.col, item.width});
    const std::vector<Neighbours> links = MenuNeighbours(boxes, f.element->wrap);
    for (size_t i = 0; i < f.items.size(); ++i) f.items[i].next = links[i];
  }
}

}  // namespace

Engine::Window Engine::Open(const ScreenDesc& desc) {
  // Descriptions are the program's own tables: a fault in one is a fault of
  // the program, found here wherever asserts are compiled in and by the
  // test over each of the program's screens.
  assert(DescriptionFaults(desc).empty());
  auto level = std::make_unique<ScreenLevel>(desc, PlaceWindow(desc.rows, desc.cols, last_output_));
  ScreenLevel& lv = *level;
  SaveBeneath(console_, lv);
  levels_.push_back(std::move(level));
  mouse_keys_.clear();  // keys of a report read on the screen below

  const AttrResolver attrs(desc);
  WindowCells cells(console_, *this, lv);
  PaintWindow(cells, desc, attrs);
  BuildFieldStates(lv, attrs);
  LinkMenuNeighbours(lv);

  last_key_ = 0;
  return Window(this, levels_.size());
}

}  // namespace tq
