// Screen descriptions: what a screen procedure hands the engine to open a
// window. They are data: a window size and colour and an ordered list of
// elements (texts, repeat groups, colour areas, display elements, fields
// and menu items). Rows and columns are 1-based inside the window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tq {

// How an element's attribute is worked out: its own attribute or the colour
// beneath (window colour, or the colour area covering the cell), then
// blink, intense and reverse, in that order.
struct Colour {
  uint8_t attr = 0;
  bool beneath = false;
  bool blink = false;
  bool intense = false;
  bool reverse = false;

  constexpr Colour Blink() const {
    Colour c = *this;
    c.blink = true;
    return c;
  }
  constexpr Colour Intense() const {
    Colour c = *this;
    c.intense = true;
    return c;
  }
  constexpr Colour Reverse() const {
    Colour c = *this;
    c.reverse = true;
    return c;
  }
};
constexpr Colour Attr(uint8_t attr) { return Colour{attr}; }
constexpr Colour Beneath() { return Colour{0, true}; }

enum class ElementKind : uint8_t { kText, kRepeat, kArea, kDisplay, kField, kItem };
enum class FieldKind : uint8_t { kStop, kPause, kMenu, kPoint, kTextArea };

struct TextAreaOptions {
  enum class Start : uint8_t { kKeep, kOverwrite, kInsert };
  bool word_wrap = false;
  Start start = Start::kKeep;
  bool upper_case = false;
  bool leave_when_full = false;
  bool not_blank = false;
  // Ctrl-F and F3 find words in the text without leaving the field.
  bool find = false;
};

struct Element {
  ElementKind kind = ElementKind::kText;
  int row = 1;
  int col = 1;
  Colour colour{};
  // Text of a text, a menu item or a pause field. The character 0 inside a
  // text stands for a blank.
  std::string text;
  // Number (1-based position in ScreenDesc::elements) of the repeat group
  // the element belongs to; 0 = none.
  int group = 0;
  // Colour area: rows by cols. Repeat group: rows down by cols across.
  // Display element: cols is its width. Point field: the bar's height and
  // width. Text-area field: rows by cols on the screen.
  int rows = 1;
  int cols = 1;
  // Repeat group steps and its index variable (used by a point field).
  int row_step = 1;
  int col_step = 1;
  uint8_t* index = nullptr;

  // Fields.
  FieldKind field = FieldKind::kStop;
  bool wrap = false;            // menu and point fields: wrap-around
  bool select_chooses = false;  // menu field: a select letter also chooses
  // Point field: the field to go to when the bar is left backwards, given
  // relative to the field just completed; nullopt = the usual walk back.
  std::optional<int> back_relative;
  // Point field: the number of positions, from 1 on, that hold an entry.
  // The bar stops on each of them whatever its cells show and passes over
  // the rest. nullptr: a position is passed over when its cells are blank.
  const int* positions_in_use = nullptr;
  // Menu items and point fields: the highlight attribute; nullopt = the
  // highlight reverse of the element's attribute. Text-area field: its
  // editing attribute (nullopt = its attribute).
  std::optional<uint8_t> highlight;
  // Menu item: its select key; 0 = the first character of its text.
  char select_key = 0;
  // Variables: the menu field's text, the text-area field's long text.
  std::string* menu_var = nullptr;
  uint8_t* text_var = nullptr;
  size_t text_len = 0;
  TextAreaOptions text_area{};
};

struct ScreenDesc {
  int rows = 25;
  int cols = 80;
  Colour colour{};  // window colour with its blink, intense, reverse options
  std::vector<Element> elements;
};

// Builders that keep the screen tables readable.
inline Element Text(int row, int col, std::string text, Colour colour, int group = 0) {
  Element e;
  e.kind = ElementKind::kText;
  e.row = row;
  e.col = col;
  e.text = std::move(text);
  e.colour = colour;
  e.group = group;
  return e;
}

inline Element Repeat(int row, int col, int rows_down, int cols_across, int row_step, int col_step,
                      uint8_t* index = nullptr) {
  Element e;
  e.kind = ElementKind::kRepeat;
  e.row = row;
  e.col = col;
  e.rows = rows_down;
  e.cols = cols_across;
  e.row_step = row_step;
  e.col_step = col_step;
  e.index = index;
  return e;
}

inline Element Area(int row, int col, int rows, int cols, uint8_t attr) {
  Element e;
  e.kind = ElementKind::kArea;
  e.row = row;
  e.col = col;
  e.rows = rows;
  e.cols = cols;
  e.colour = Attr(attr);
  return e;
}

inline Element DisplaySlot(int row, int col, int width, Colour colour, int group = 0) {
  Element e;
  e.kind = ElementKind::kDisplay;
  e.row = row;
  e.col = col;
  e.cols = width;
  e.colour = colour;
  e.group = group;
  return e;
}

inline Element StopField(int row, int col) {
  Element e;
  e.kind = ElementKind::kField;
  e.field = FieldKind::kStop;
  e.row = row;
  e.col = col;
  return e;
}

inline Element PauseField(int row, int col, std::string text, Colour colour) {
  Element e = StopField(row, col);
  e.field = FieldKind::kPause;
  e.text = std::move(text);
  e.colour = colour;
  return e;
}

// The menu field's items are the kItem elements that follow it.
inline Element MenuField(int row, int col, std::string* var, bool wrap, bool select_chooses) {
  Element e = StopField(row, col);
  e.field = FieldKind::kMenu;
  e.menu_var = var;
  e.wrap = wrap;
  e.select_chooses = select_chooses;
  return e;
}

inline Element MenuItem(int row, int col, std::string text, Colour colour,
                        std::optional<uint8_t> highlight = std::nullopt, char select_key = 0) {
  Element e;
  e.kind = ElementKind::kItem;
  e.row = row;
  e.col = col;
  e.text = std::move(text);
  e.colour = colour;
  e.highlight = highlight;
  e.select_key = select_key;
  return e;
}

inline Element PointField(int row, int col, int group, int bar_height, int bar_width, Colour colour,
                          bool wrap, std::optional<int> back_relative,
                          std::optional<uint8_t> highlight = std::nullopt) {
  Element e = StopField(row, col);
  e.field = FieldKind::kPoint;
  e.group = group;
  e.rows = bar_height;
  e.cols = bar_width;
  e.colour = colour;
  e.wrap = wrap;
  e.back_relative = back_relative;
  e.highlight = highlight;
  return e;
}

inline Element TextAreaField(int row, int col, int rows, int cols, uint8_t* var, size_t len,
                             Colour colour, std::optional<uint8_t> edit_attr,
                             TextAreaOptions options) {
  Element e = StopField(row, col);
  e.field = FieldKind::kTextArea;
  e.rows = rows;
  e.cols = cols;
  e.text_var = var;
  e.text_len = len;
  e.colour = colour;
  e.highlight = edit_attr;
  e.text_area = options;
  return e;
}

}  // namespace tq
