#include "terminal/drivers/screen_writer.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "codepage/cp437.h"

namespace tq {
namespace {

int Digits(int n) {
  int d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}

void AppendNumber(int n, std::string& out) {
  char digits[12];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, n);
  out.append(digits, end.ptr);
}

// CSI [n] final, the count left out when it is 1 (the default).
void Seq(int n, char final, std::string& out) {
  out += "\x1b[";  // CSI
  if (n != 1) AppendNumber(n, out);
  out.push_back(final);
}
size_t SeqBytes(int n) { return 3 + (n != 1 ? Digits(n) : 0); }

// A blank drawn from code 0 looks the same as a space.
bool SameLook(const Cell& a, const Cell& b) {
  const uint8_t ca = a.ch == 0 ? ' ' : a.ch;
  const uint8_t cb = b.ch == 0 ? ' ' : b.ch;
  return ca == cb && a.attr == b.attr;
}

// Row `ra` of a is row `rb` of b, cell for cell.
bool SameRow(const CellGrid& a, int ra, const CellGrid& b, int rb) {
  static_assert(sizeof(Cell) == 2);
  return std::memcmp(&a[(ra - 1) * kScreenCols], &b[(rb - 1) * kScreenCols],
                     kScreenCols * sizeof(Cell)) == 0;
}

// Fewer changed rows than this that a move would set right are written out
// as they are.
constexpr int kRowsWorthAScroll = 3;

constexpr size_t kLeastMoveBytes = 3;  // ESC [ C: the shortest cursor move

constexpr char kAsciiG0[] = "\x1b(B";  // G0 is ASCII
constexpr char kLineG0[] = "\x1b(0";   // G0 is the line-drawing set
constexpr size_t kSwitchBytes = 3;

}  // namespace

ScreenWriter::ScreenWriter(TerminalStyle style) : style_(style) {
  for (int code = 0; code < 256; ++code) {
    Glyph& g = glyphs_[code];
    const auto ch = static_cast<uint8_t>(code);
    if (style_.charset == Charset::kUtf8) {
      std::string utf8;
      AppendCp437Utf8(ch, utf8);
      utf8.copy(g.bytes, sizeof g.bytes);
      g.size = static_cast<uint8_t>(utf8.size());
      g.set = Glyph::kAnySet;
      continue;
    }
    const NarrowGlyph n = NarrowGlyphOf(ch, style_.charset);
    g.bytes[0] = n.byte;
    g.size = 1;
    // A blank is a blank in both sets; every other byte reads differently
    // in one of them on some terminal (the Linux console maps + , - . 0 too).
    g.set = n.byte == ' ' ? Glyph::kAnySet : n.line_drawing ? Glyph::kLineSet : Glyph::kAsciiSet;
  }
}

const char* ScreenWriter::SetSwitch(const Glyph& glyph, bool line_set) {
  if (glyph.set == Glyph::kLineSet && !line_set) return kLineG0;
  if (glyph.set == Glyph::kAsciiSet && line_set) return kAsciiG0;
  return nullptr;
}

void ScreenWriter::Forget() {
  shown_valid_ = false;
  pen_.reset();
  row_ = col_ = 0;
  visible_.reset();
  shape_.reset();
  cursor_shown_.reset();
}

int ScreenWriter::PositionBytes(int row, int col) { return 4 + Digits(row) + Digits(col); }

void ScreenWriter::AppendMove(int from_row, int from_col, int row, int col, std::string& out) {
  if (from_row == row && from_col == col) return;
  // CSI row;col H: to the cell (1;1 left out), unless a relative move is
  // shorter. Only the lengths are compared; the winner alone is written.
  size_t best_bytes = row == 1 && col == 1 ? 3
                      : col == 1           ? SeqBytes(row)
                                           : static_cast<size_t>(PositionBytes(row, col));
  int best_n = 0;
  char best_final = 'H';
  auto consider = [&](int n, char final) {
    if (SeqBytes(n) < best_bytes) {
      best_bytes = SeqBytes(n);
      best_n = n;
      best_final = final;
    }
  };
  if (from_row > 0) {
    if (from_row == row) {
      if (col > from_col) consider(col - from_col, 'C');
      if (col < from_col) consider(from_col - col, 'D');
      consider(col, 'G');
    } else {
      if (col == 1)
        consider(row > from_row ? row - from_row : from_row - row, row > from_row ? 'E' : 'F');
      if (col == from_col) {
        consider(row > from_row ? row - from_row : from_row - row, row > from_row ? 'B' : 'A');
        consider(row, 'd');
      }
    }
  }
  if (best_final != 'H') {
    Seq(best_n, best_final, out);
    return;
  }
  out += "\x1b[";
  if (row != 1 || col != 1) {
    AppendNumber(row, out);
    if (col != 1) {
      out += ';';
      AppendNumber(col, out);
    }
  }
  out.push_back('H');
}

void ScreenWriter::MoveTo(int row, int col, std::string& out) {
  AppendMove(row_, col_, row, col, out);
  row_ = row;
  col_ = col;
}

size_t ScreenWriter::SgrCost(std::optional<uint8_t> from, uint8_t to) const {
  if (from && *from == to) return 0;
  std::string s;
  AppendSgr(style_.colours, from, to, s);
  return s.size();
}

void ScreenWriter::PutCells(const Cell* cells, int n, std::string& out) {
  // The glyphs of a run in one colour and one set gather here and go to
  // `out` in one append: a page has some 1,500 cells to write.
  char run[kScreenCols * sizeof(Glyph::bytes)];
  size_t used = 0;
  for (int i = 0; i < n; ++i) {
    const Cell& cell = cells[i];
    const Glyph& g = glyphs_[cell.ch];
    const char* change = g.set == Glyph::kAnySet ? nullptr : SetSwitch(g, line_set_);
    if (pen_ != cell.attr || change != nullptr) {
      out.append(run, used);
      used = 0;
      if (pen_ != cell.attr) AppendSgr(style_.colours, pen_, cell.attr, out);
      pen_ = cell.attr;
      if (change != nullptr) {
        out += change;
        line_set_ = !line_set_;
      }
    }
    std::memcpy(run + used, g.bytes, sizeof g.bytes);
    used += g.size;
  }
  out.append(run, used);
  // With autowrap off the cursor stays on the last column once it is written.
  col_ = std::min(col_ + n, kScreenCols);
}

size_t ScreenWriter::FillCost(const CellGrid& grid, int row, int first, int last,
                              std::optional<uint8_t>& pen, bool& line_set) const {
  size_t cost = 0;
  for (int c = first; c < last; ++c) {
    const Cell& cell = grid[(row - 1) * kScreenCols + (c - 1)];
    const Glyph& g = glyphs_[cell.ch];
    cost += SgrCost(pen, cell.attr) + g.size;
    if (SetSwitch(g, line_set) != nullptr) {
      cost += kSwitchBytes;
      line_set = !line_set;
    }
    pen = cell.attr;
  }
  return cost;
}

void ScreenWriter::Render(const CellGrid& grid, const CursorState& cursor, std::string& out) {
  // A frame flushed again as it was (a beep shows the frame, then the key's
  // loop flushes before it waits), or one where only the cursor moved: one
  // comparison of the whole grid.
  if (shown_valid_ && std::memcmp(grid.data(), shown_.data(), sizeof(CellGrid)) == 0) {
    if (cursor_shown_ == cursor) return;
    RenderCursor(cursor, out);
    cursor_shown_ = cursor;
    return;
  }
  // Every cell is written out: the erase below leaves the cells in a
  // colour no attribute names.
  bool paint_all = false;
  if (!shown_valid_) {
    out += "\x1b[0m";  // every attribute off
    if (style_.erase_fills_background) {
      // One erase blanks every cell in the pen's background: the frame is
      // then drawn as a change from a blank screen in the attribute of its
      // first cell, not as 2,000 cells written out.
      const uint8_t blank = grid[0].attr;
      AppendSgr(style_.colours, std::nullopt, blank, out);
      pen_ = blank;
      shown_.fill(Cell{' ', blank});
    } else {
      // The erase fills with the terminal's default background, which may
      // be white: what is meant black is painted black.
      pen_.reset();
      paint_all = true;
    }
    out += "\x1b[2J";  // erase the whole screen
    shown_valid_ = true;
    // The set in use is unknown too (a program before us, a crash).
    if (style_.charset != Charset::kUtf8) out += kAsciiG0;
    line_set_ = false;
  }
  RowsShown same{};
  if (!paint_all) {
    for (int r = 1; r <= kScreenRows; ++r) same[r] = SameRow(grid, r, shown_, r);
  }
  const int brought_in = paint_all ? 0 : ScrollMovedRows(grid, same, out);
  auto changed = [&](int row, int col) {
    const int i = (row - 1) * kScreenCols + (col - 1);
    return paint_all || row == brought_in || !SameLook(shown_[i], grid[i]);
  };
  auto cell = [&](int row, int col) -> const Cell& {
    return grid[(row - 1) * kScreenCols + (col - 1)];
  };
  // The first changed cell of row r at or after column c, or one past the
  // last column; four cells a comparison where they are alike.
  auto next_changed = [&](int r, int c) {
    if (paint_all || r == brought_in) return c;
    const Cell* const was = shown_.data() + (r - 1) * kScreenCols;
    const Cell* const now = grid.data() + (r - 1) * kScreenCols;
    int i = c - 1;
    for (;;) {
      while (i + 4 <= kScreenCols && std::memcmp(was + i, now + i, 4 * sizeof(Cell)) == 0) i += 4;
      if (i >= kScreenCols || !SameLook(was[i], now[i])) return i + 1;
      ++i;
    }
  };
  for (int r = 1; r <= kScreenRows; ++r) {
    // Most rows of most frames are as shown.
    if (same[r]) continue;
    int c = next_changed(r, 1);
    if (c > kScreenCols) continue;
    MoveTo(r, c, out);
    for (;;) {
      const int run_start = c;
      while (c <= kScreenCols && changed(r, c)) ++c;
      PutCells(&cell(r, run_start), c - run_start, out);
      const int next = c > kScreenCols ? c : next_changed(r, c);
      if (next > kScreenCols) break;
      // Rewriting the unchanged cells between two changed runs can cost
      // less than a cursor move over them.
      std::optional<uint8_t> pen = pen_;
      bool line_set = line_set_;
      const size_t fill =
          FillCost(grid, r, c, next, pen, line_set) + SgrCost(pen, cell(r, next).attr);
      const size_t jump_pen = SgrCost(pen_, cell(r, next).attr);
      std::string move;
      // Every move is a control sequence of at least ESC [ and a final
      // byte: a fill no longer than that needs no move spelled out.
      if (fill > kLeastMoveBytes + jump_pen) AppendMove(row_, col_, r, next, move);
      if (move.empty() || fill <= move.size() + jump_pen) {
        PutCells(&cell(r, c), next - c, out);
        c = next;
      } else {
        out += move;
        col_ = next;
        c = next;
      }
    }
  }
  // Whatever is written between frames (a notice, the shell after the
  // end) reads the ASCII set.
  if (line_set_) {
    out += kAsciiG0;
    line_set_ = false;
  }
  shown_ = grid;
  shown_valid_ = true;
  RenderCursor(cursor, out);
  cursor_shown_ = cursor;
}

int ScreenWriter::ScrollMovedRows(const CellGrid& grid, RowsShown& same, std::string& out) {
  int changed = 0;
  for (int r = 1; r <= kScreenRows; ++r) changed += !same[r];
  if (changed < kRowsWorthAScroll) return 0;
  // The longest run of rows each shown one row below (up) or above (down)
  // where it is to be, counted by the changed rows in it.
  struct Band {
    int top = 0, bottom = 0;  // the scroll region
    int gain = 0;
    bool up = true;
  } best;
  for (const bool up : {true, false}) {
    const int step = up ? 1 : -1;
    int run_start = 0, gain = 0;
    for (int r = up ? 1 : 2; r <= (up ? kScreenRows - 1 : kScreenRows) + 1; ++r) {
      const bool moved = r <= kScreenRows && r + step >= 1 && r + step <= kScreenRows &&
                         SameRow(grid, r, shown_, r + step);
      if (moved) {
        if (run_start == 0) run_start = r, gain = 0;
        gain += !same[r];
        continue;
      }
      if (run_start != 0 && gain > best.gain) {
        // Up: rows run_start..r-1 come from one below; the region takes
        // the row below them too. Down: from one above, and the row above.
        best = up ? Band{run_start, r, gain, true} : Band{run_start - 1, r - 1, gain, false};
      }
      run_start = 0;
    }
  }
  if (best.gain < kRowsWorthAScroll) return 0;
  // CSI top;bottom r: the scroll region; CSI top H to its top row; CSI M
  // deletes that row (the rows below move up, a blank row comes in at the
  // bottom) or CSI L inserts one (the rows move down, a blank row at the
  // top); CSI r: the whole screen again. Deleting and inserting lines are
  // plain CSI, which every terminal here has, the Linux console too.
  out += "\x1b[";
  AppendNumber(best.top, out);
  out += ';';
  AppendNumber(best.bottom, out);
  out += "r\x1b[";
  AppendNumber(best.top, out);
  out += 'H';
  out += best.up ? "\x1b[M" : "\x1b[L";
  out += "\x1b[r";
  row_ = col_ = 0;  // where the terminal leaves the cursor is not the same everywhere
  const auto row_at = [this](int r) { return shown_.begin() + (r - 1) * kScreenCols; };
  if (best.up) {
    std::copy(row_at(best.top + 1), row_at(best.bottom + 1), row_at(best.top));
  } else {
    std::copy_backward(row_at(best.top), row_at(best.bottom), row_at(best.bottom + 1));
  }
  // The rows moved are now shown as they are to be. The row brought in
  // holds blanks in a colour the terminal chose: it is written whole, in
  // the colours of the frame.
  const int brought_in = best.up ? best.bottom : best.top;
  for (int r = best.top; r <= best.bottom; ++r) same[r] = r != brought_in;
  return brought_in;
}

void ScreenWriter::RenderCursor(const CursorState& cursor, std::string& out) {
  if (cursor.shape == CursorShape::kHidden) {
    if (visible_ != false) out += "\x1b[?25l";  // hide the cursor
    visible_ = false;
  }
  // Hidden, it still goes where it is placed: screen readers follow it.
  MoveTo(std::clamp(cursor.row, 1, kScreenRows), std::clamp(cursor.col, 1, kScreenCols), out);
  if (cursor.shape == CursorShape::kHidden) return;
  if (shape_ != cursor.shape) {
    const bool insert = cursor.shape == CursorShape::kInsert;
    if (style_.linux_cursor) {
      out += insert ? "\x1b[?6c" : "\x1b[?2c";  // console cursor: full block, underline
    } else {
      out += insert ? "\x1b[1 q" : "\x1b[3 q";  // cursor style: blinking block, underline
    }
    shape_ = cursor.shape;
  }
  if (visible_ != true) out += "\x1b[?25h";  // show the cursor
  visible_ = true;
}

}  // namespace tq
