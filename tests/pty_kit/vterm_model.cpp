/*
 * Feeds a program's bytes to libvterm and keeps what its callbacks report. While input is parsed,
 * the callbacks store the cursor, modes and bells in the object, and OnOutput passes encoded keys
 * and answers on to reply_; Cell and Text read the screen on demand. libvterm holds the object's
 * address as the callbacks' user pointer, so the object must stay where it was built.
 */
#include "tests/pty_kit/vterm_model.h"

#include <algorithm>
#include <vector>

namespace tq::pty {

VtermModel::VtermModel(int rows, int cols, Reply reply)
    : reply_(std::move(reply)), rows_(rows), cols_(cols) {
  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);  // 0.1.4 starts in 8-bit mode
  vterm_output_set_callback(vt_, &VtermModel::OnOutput, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);  // else ?1049h is ignored
  // Slots go by position, and a null one leaves its event unhandled. The table is static because
  // libvterm keeps the pointer, not a copy.
  static const VTermScreenCallbacks callbacks = {
      nullptr,
      nullptr,
      &VtermModel::OnMoveCursor,
      &VtermModel::OnTermProp,
      &VtermModel::OnBell,
      nullptr,
      nullptr,
      nullptr,
  };
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_reset(screen_, 1);  // 0.1.4 crashes on input before a reset
}

// The screen belongs to vt_ and is freed with it.
VtermModel::~VtermModel() { vterm_free(vt_); }

void VtermModel::Resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
}

void VtermModel::Key(VTermKey key, int mods) {
  vterm_keyboard_key(vt_, key, static_cast<VTermModifier>(mods));
}

void VtermModel::Char(char32_t ch, int mods) {
  vterm_keyboard_unichar(vt_, ch, static_cast<VTermModifier>(mods));
}

VTermScreenCell VtermModel::Cell(int row, int col) const {
  VTermScreenCell cell{};
  if (row < 1 || row > rows_ || col < 1 || col > cols_) return cell;
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  // Bold red, index 1, reads as plain index 9. The default foreground and indexes from 16 up have
  // no bright form here and keep their bold.
  if (bold_is_bright_ && cell.attrs.bold && VTERM_COLOR_IS_INDEXED(&cell.fg) &&
      !VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) && cell.fg.indexed.idx < 16) {
    cell.fg.indexed.idx |= 8;
    cell.attrs.bold = 0;
  }
  return cell;
}

std::string VtermModel::Text(int row, int first, int last) const {
  last = std::min(last, cols_);
  if (row < 1 || row > rows_ || first < 1 || first > last) return "";
  // Room for every character a cell can hold, each up to 4 bytes of UTF-8;
  // libvterm counts what it would have written past the end too.
  std::vector<char> buf(static_cast<size_t>(last - first + 1) * VTERM_MAX_CHARS_PER_CELL * 4 + 1);
  // The rectangle is 0-based with exclusive ends, so last goes in unchanged: row 5, cells 3 to 10
  // become rows 4 to 5, columns 2 to 10.
  const size_t n = vterm_screen_get_text(screen_, buf.data(), buf.size(),
                                         VTermRect{row - 1, row, first - 1, last});
  return std::string(buf.data(), std::min(n, buf.size()));
}

VTermColor VtermModel::ToRgb(VTermColor colour) const {
  vterm_screen_convert_color_to_rgb(screen_, &colour);
  return colour;
}

VTermPos VtermModel::StateCursor() const {
  VTermPos pos{0, 0};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos;
}

void VtermModel::OnOutput(const char* s, size_t len, void* user) {
  auto* self = static_cast<VtermModel*>(user);
  if (self->reply_) self->reply_(s, len);
}

int VtermModel::OnMoveCursor(VTermPos pos, VTermPos, int visible, void* user) {
  auto* self = static_cast<VtermModel*>(user);
  self->cursor_row_ = pos.row;
  self->cursor_col_ = pos.col;
  self->cursor_visible_ = visible != 0;
  return 1;
}

// Returning 1 accepts the change, for ignored properties too; on 0 libvterm would not store the
// new value.
int VtermModel::OnTermProp(VTermProp prop, VTermValue* val, void* user) {
  auto* self = static_cast<VtermModel*>(user);
  switch (prop) {
    case VTERM_PROP_CURSORVISIBLE: self->cursor_visible_ = val->boolean; break;
    case VTERM_PROP_ALTSCREEN: self->alt_screen_ = val->boolean; break;
    case VTERM_PROP_CURSORSHAPE: self->cursor_shape_ = val->number; break;
    default: break;
  }
  return 1;
}

int VtermModel::OnBell(void* user) {
  ++static_cast<VtermModel*>(user)->bells_;
  return 1;
}

}  // namespace tq::pty
