// A 25x80 libvterm screen that reads cells back as code page 437
// characters and PC attribute bytes, for checking the bytes the screen
// writer produces. In a single-byte character set it stands for a terminal
// in that set: the bytes above 127 are taken as the set's characters
// (libvterm itself knows only UTF-8 and ASCII), and each cell is compared
// with what the set shows for the code.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "terminal/console.h"
#include "terminal/drivers/charset.h"
#include "terminal/drivers/colours.h"
#include "tests/pty_kit/vterm_model.h"

namespace tq::test {

class VtermScreen {
 public:
  explicit VtermScreen(ColourMode mode, Charset charset = Charset::kUtf8);

  void Feed(std::string_view bytes);

  // The cell as the program would have written it; `why` explains a cell
  // that no PC attribute describes (default colours, bold in a mode
  // without bold, reverse, a colour outside the palette).
  struct Read {
    int ch = -1;    // code page 437 code, -1 when the glyph has none
    int attr = -1;  // -1 when not a PC attribute
    std::string why;
  };
  Read At(int row, int col) const;
  // The Unicode character the cell shows (a blank for an empty cell).
  char32_t Shown(int row, int col) const;
  // Whether a character was written to the cell (an erased cell holds none).
  bool Written(int row, int col) const { return vt_.Cell(row, col).chars[0] != 0; }

  // First cell that differs from the grid, as text; empty when all match.
  std::string Mismatch(const CellGrid& grid) const;

  int cursor_row() const;
  int cursor_col() const;
  bool cursor_visible() const { return vt_.cursor_visible(); }
  int cursor_shape() const { return vt_.cursor_shape(); }  // VTERM_PROP_CURSORSHAPE_*

 private:
  int Colour(const VTermColor& c, bool bold, bool is_fg, std::string& why) const;

  ColourMode mode_;
  Charset charset_;
  tq::pty::VtermModel vt_{kScreenRows, kScreenCols};
  std::array<int, 0x10000> from_unicode_{};
};

// The text a writer sent with its own escape sequences (CSI with numeric
// parameters, ESC ( 0 and ESC ( B) removed; sets *error when a control byte
// (C0, DEL, a C1 code) is found outside them, malformed UTF-8 in UTF-8, or
// a byte above 127 in ASCII.
std::string TextOutsideSequences(std::string_view bytes, std::string* error,
                                 Charset charset = Charset::kUtf8);

}  // namespace tq::test
