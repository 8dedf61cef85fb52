// Turns the cell grid into the bytes that bring a terminal from what it
// shows to the new grid: only the changed cells, positioned with the
// shortest cursor move, colours changed only where the attribute changes,
// every character in the terminal's character set (charset.h): in UTF-8 the
// code page 437 glyph itself, in a single-byte set the set's own byte, a
// line-drawing character between ESC ( 0 and ESC ( B, or an ASCII stand-in,
// one cell each, and the terminal back in ASCII at the end of every frame.
// It keeps a
// copy of what it sent, so each frame is a diff against the last. Rows
// that moved one row up or down as a block (a text scrolled by one line)
// are moved by the terminal (a scroll region and a line deleted or
// inserted), and the row that comes in is written whole. Pure:
// it writes nothing itself, which lets tests and benchmarks feed its bytes
// to a terminal emulator.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "terminal/console.h"
#include "terminal/drivers/charset.h"
#include "terminal/drivers/colours.h"

namespace tq {

struct TerminalStyle {
  ColourMode colours = ColourMode::kSixteen;
  // The Linux console sets the cursor size with CSI ?<n>c; other terminals
  // take DECSCUSR (CSI <n> SP q).
  bool linux_cursor = false;
  Charset charset = Charset::kUtf8;
  // The terminal's erases fill with the current background colour
  // (background_erase.h). Where they may not, the screen is erased in the
  // default colours and every cell is then written out.
  bool erase_fills_background = true;
};

struct CursorState {
  int row = 1;
  int col = 1;
  CursorShape shape = CursorShape::kHidden;
  bool operator==(const CursorState&) const = default;
};

class ScreenWriter {
 public:
  explicit ScreenWriter(TerminalStyle style = {});

  // Appends to `out` what turns the terminal into `grid` with the cursor
  // as given. Nothing at all when neither changed.
  void Render(const CellGrid& grid, const CursorState& cursor, std::string& out);

  // The terminal's contents, pen, cursor position and shape are unknown
  // (at start, after a resize or a resume): the next Render clears the
  // whole terminal and paints every cell.
  void Forget();

  const TerminalStyle& style() const { return style_; }

  // The cursor-move sequence from (from_row, from_col) to (row, col) that
  // costs the fewest bytes; from_row 0 means the position is unknown.
  static void AppendMove(int from_row, int from_col, int row, int col, std::string& out);
  // Bytes of the absolute position sequence CSI row;col H.
  static int PositionBytes(int row, int col);

 private:
  // A character's bytes and the state of the terminal's G0 set it needs.
  struct Glyph {
    char bytes[3];
    uint8_t size;
    enum : uint8_t { kAnySet, kAsciiSet, kLineSet } set;
  };
  // The switch of G0 that `glyph` needs from `line_set`, or nullptr.
  static const char* SetSwitch(const Glyph& glyph, bool line_set);

  void MoveTo(int row, int col, std::string& out);
  // Writes n cells of a row from the cursor on.
  void PutCells(const Cell* cells, int n, std::string& out);
  // Bytes PutCells would append for the cells [first, last) of `row`
  // starting from `pen` and `line_set`, leaving both where they would end.
  size_t FillCost(const CellGrid& grid, int row, int first, int last, std::optional<uint8_t>& pen,
                  bool& line_set) const;
  size_t SgrCost(std::optional<uint8_t> from, uint8_t to) const;
  void RenderCursor(const CursorState& cursor, std::string& out);
  // Whether row r (from 1) is shown as `grid` has it.
  using RowsShown = std::array<bool, kScreenRows + 1>;
  // Moves a band of rows that `grid` shows one row up or down from where
  // they are shown, when that spares rewriting them, and marks them shown;
  // the row brought in, or 0.
  int ScrollMovedRows(const CellGrid& grid, RowsShown& same, std::string& out);

  TerminalStyle style_;
  std::array<Glyph, 256> glyphs_{};
  bool line_set_ = false;  // G0 is the line-drawing set (only within a frame)
  CellGrid shown_{};
  bool shown_valid_ = false;
  std::optional<uint8_t> pen_;  // the terminal's current attribute
  int row_ = 0;                 // cursor position; 0 = unknown
  int col_ = 0;
  std::optional<bool> visible_;
  std::optional<CursorShape> shape_;         // last shape sent while visible
  std::optional<CursorState> cursor_shown_;  // as the last Render left it
};

}  // namespace tq
