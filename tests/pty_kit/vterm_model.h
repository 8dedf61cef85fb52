// A terminal emulated by libvterm: the screen a program on a pseudo-terminal
// draws on, with its cells (characters, colours, attributes), the cursor,
// the modes it reports and the bells. Keys go through libvterm's own
// keyboard encoder, so they come out as the terminal sends them in the
// modes the program has switched on; those bytes, and the terminal's
// answers to the program's questions, go to the reply callback.
//
// Rows and columns are 1-based here, as on the screen.
#pragma once

#include <vterm.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tq::pty {

class VtermModel {
 public:
  using Reply = std::function<void(const char* bytes, size_t len)>;

  // A blank screen in UTF-8 with the alternate screen available; without a
  // reply callback the terminal's answers are dropped.
  VtermModel(int rows, int cols, Reply reply = {});
  ~VtermModel();
  VtermModel(const VtermModel&) = delete;
  VtermModel& operator=(const VtermModel&) = delete;

  // Bytes from the program.
  void Write(const char* bytes, size_t len) { vterm_input_write(vt_, bytes, len); }
  void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }
  void Resize(int rows, int cols);
  // A key or a character typed, with VTermModifier bits.
  void Key(VTermKey key, int mods = 0);
  void Char(char32_t ch, int mods = 0);

  // The cell as libvterm holds it; outside the screen an empty cell.
  VTermScreenCell Cell(int row, int col) const;
  // The text of cells [first, last] of a row as libvterm gives it (UTF-8,
  // trailing blanks kept); empty outside the screen.
  std::string Text(int row, int first, int last) const;
  // A palette colour as the red, green and blue it stands for.
  VTermColor ToRgb(VTermColor colour) const;
  // Damage libvterm still holds back is applied to the cells.
  void FlushDamage() { vterm_screen_flush_damage(screen_); }

  // The Linux console shows bold as the bright form of the colour (and
  // takes 90-97 as bold 30-37): Cell() then reads cells the way it shows
  // them.
  void set_bold_is_bright(bool on) { bold_is_bright_ = on; }

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  // Where the terminal last drew the cursor (reported with each move).
  int cursor_row() const { return cursor_row_ + 1; }
  int cursor_col() const { return cursor_col_ + 1; }
  // The cursor of libvterm's state, 0-based.
  VTermPos StateCursor() const;
  bool cursor_visible() const { return cursor_visible_; }
  // The last VTERM_PROP_CURSORSHAPE_* set, 0 before any.
  int cursor_shape() const { return cursor_shape_; }
  bool alt_screen() const { return alt_screen_; }
  int bells() const { return bells_; }

 private:
  static void OnOutput(const char* s, size_t len, void* user);
  static int OnMoveCursor(VTermPos pos, VTermPos old, int visible, void* user);
  static int OnTermProp(VTermProp prop, VTermValue* val, void* user);
  static int OnBell(void* user);

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  Reply reply_;
  int rows_;
  int cols_;
  int cursor_row_ = 0;  // 0-based, as libvterm reports
  int cursor_col_ = 0;
  bool cursor_visible_ = true;
  int cursor_shape_ = 0;
  bool alt_screen_ = false;
  int bells_ = 0;
  bool bold_is_bright_ = false;
};

}  // namespace tq::pty
