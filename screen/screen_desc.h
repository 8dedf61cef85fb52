// Screen descriptions: what a screen procedure hands the engine to open a
// window. They are data: a window size and colour and an ordered list of
// elements (texts, repeat groups, colour areas, display elements, fields
// and menu items). Rows and columns are 1-based inside the window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// One element of a description, as the engine reads it. Descriptions are
// written with the builders below, which take only what each kind of element
// has, each value by its name.
struct Element {
  ElementKind kind = ElementKind::kText;
  // The name other elements refer to it by (a repeat group's); empty = none.
  std::string_view name;
  // Fields, display elements and menu items: the number the procedure knows
  // it by (its place among the fields, the display elements or its menu's
  // items, from 1); 0 = none given. The description check holds it to its
  // place.
  int number = 0;
  int row = 1;
  int col = 1;
  Colour colour{};
  // Text of a text, a menu item or a pause field. The character 0 inside a
  // text stands for a blank.
  std::string text;
  // The name of the repeat group the element belongs to; empty = none.
  std::string_view group;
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

// What each kind of element is given, written with designated initialisers
// (`Text({.row = 3, .col = 4, .text = "MYTH", .colour = Beneath()})`) so
// that each value says what it is where the screen is described. Every
// member has an initialiser, so that a description leaves out what it does
// not need without the compiler taking it for a forgotten one.

struct TextSpec {
  int row = 1;
  int col = 1;
  std::string text{};
  Colour colour{};
  std::string_view group{};  // shown at each place of this repeat group
};

struct RepeatSpec {
  std::string_view name{};  // what its members give as their group
  int row = 1;
  int col = 1;
  int rows_down = 1;
  int cols_across = 1;
  int row_step = 1;
  int col_step = 1;
  uint8_t* index = nullptr;  // the position a point field's bar is on
};

struct AreaSpec {
  int row = 1;
  int col = 1;
  int rows = 1;
  int cols = 1;
  uint8_t attr = 0;
};

struct DisplaySpec {
  int number = 0;
  int row = 1;
  int col = 1;
  int width = 1;
  Colour colour{};
  std::string_view group{};
};

struct StopSpec {
  int number = 0;
  int row = 1;
  int col = 1;
};

struct PauseSpec {
  int number = 0;
  int row = 1;
  int col = 1;
  std::string text{};
  Colour colour{};
};

struct MenuSpec {
  int number = 0;
  int row = 1;
  int col = 1;
  std::string* var = nullptr;
  bool wrap = false;
  bool select_chooses = false;
};

struct ItemSpec {
  int number = 0;  // its place among its menu's items
  int row = 1;
  int col = 1;
  std::string text{};
  Colour colour{};
  std::optional<uint8_t> highlight{};
  char select_key = 0;
};

struct PointSpec {
  int number = 0;
  int row = 1;
  int col = 1;
  std::string_view group{};  // the repeat group whose places the bar moves over
  int bar_height = 1;
  int bar_width = 1;
  Colour colour{};
  bool wrap = false;
  std::optional<int> back_relative{};
  std::optional<uint8_t> highlight{};
  const int* positions_in_use = nullptr;
};

struct TextAreaSpec {
  int number = 0;
  int row = 1;
  int col = 1;
  int rows = 1;
  int cols = 1;
  uint8_t* var = nullptr;
  size_t len = 0;
  Colour colour{};
  std::optional<uint8_t> edit_attr{};
  TextAreaOptions options{};
};

inline Element Text(TextSpec s) {
  Element e;
  e.kind = ElementKind::kText;
  e.row = s.row;
  e.col = s.col;
  e.text = std::move(s.text);
  e.colour = s.colour;
  e.group = s.group;
  return e;
}

inline Element Repeat(const RepeatSpec& s) {
  Element e;
  e.kind = ElementKind::kRepeat;
  e.name = s.name;
  e.row = s.row;
  e.col = s.col;
  e.rows = s.rows_down;
  e.cols = s.cols_across;
  e.row_step = s.row_step;
  e.col_step = s.col_step;
  e.index = s.index;
  return e;
}

inline Element Area(const AreaSpec& s) {
  Element e;
  e.kind = ElementKind::kArea;
  e.row = s.row;
  e.col = s.col;
  e.rows = s.rows;
  e.cols = s.cols;
  e.colour = Attr(s.attr);
  return e;
}

inline Element DisplaySlot(const DisplaySpec& s) {
  Element e;
  e.kind = ElementKind::kDisplay;
  e.number = s.number;
  e.row = s.row;
  e.col = s.col;
  e.cols = s.width;
  e.colour = s.colour;
  e.group = s.group;
  return e;
}

inline Element StopField(const StopSpec& s) {
  Element e;
  e.kind = ElementKind::kField;
  e.field = FieldKind::kStop;
  e.number = s.number;
  e.row = s.row;
  e.col = s.col;
  return e;
}

inline Element PauseField(PauseSpec s) {
  Element e = StopField({.number = s.number, .row = s.row, .col = s.col});
  e.field = FieldKind::kPause;
  e.text = std::move(s.text);
  e.colour = s.colour;
  return e;
}

// The menu field's items are the kItem elements that follow it.
inline Element MenuField(const MenuSpec& s) {
  Element e = StopField({.number = s.number, .row = s.row, .col = s.col});
  e.field = FieldKind::kMenu;
  e.menu_var = s.var;
  e.wrap = s.wrap;
  e.select_chooses = s.select_chooses;
  return e;
}

inline Element MenuItem(ItemSpec s) {
  Element e;
  e.kind = ElementKind::kItem;
  e.number = s.number;
  e.row = s.row;
  e.col = s.col;
  e.text = std::move(s.text);
  e.colour = s.colour;
  e.highlight = s.highlight;
  e.select_key = s.select_key;
  return e;
}

inline Element PointField(const PointSpec& s) {
  Element e = StopField({.number = s.number, .row = s.row, .col = s.col});
  e.field = FieldKind::kPoint;
  e.group = s.group;
  e.rows = s.bar_height;
  e.cols = s.bar_width;
  e.colour = s.colour;
  e.wrap = s.wrap;
  e.back_relative = s.back_relative;
  e.highlight = s.highlight;
  e.positions_in_use = s.positions_in_use;
  return e;
}

inline Element TextAreaField(const TextAreaSpec& s) {
  Element e = StopField({.number = s.number, .row = s.row, .col = s.col});
  e.field = FieldKind::kTextArea;
  e.rows = s.rows;
  e.cols = s.cols;
  e.text_var = s.var;
  e.text_len = s.len;
  e.colour = s.colour;
  e.highlight = s.edit_attr;
  e.text_area = s.options;
  return e;
}

}  // namespace tq
