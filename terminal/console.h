// The PC text screen, keyboard, timer and speaker as the program sees them:
// a 25 by 80 grid of (code page 437 character, attribute byte) cells, a
// blocking key read that counts idle timer ticks, a key-waiting test and a
// beep. The terminal implementation lives in terminal_console.*, the one for
// unit tests in tests/fakes/fake_console.*.
#pragma once

#include <poll.h>

#include <array>
#include <cstdint>
#include <span>

#include "terminal/key_codes.h"

namespace tq {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;

// Attribute byte: bits 0-3 foreground, 4-6 background, 7 blink.
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

using CellGrid = std::array<Cell, kScreenRows * kScreenCols>;

enum class CursorShape : uint8_t { kHidden, kOverwrite, kInsert };

// The idle time after which the key wait switches the display off: ten
// minutes of timer ticks (18.2 a second).
inline constexpr uint32_t kIdleBlankTicks = 10920;

// Returned by ReadKey when the break flag was raised while it waited. The
// flag stays raised; the caller takes it (TakeBreak) and handles it.
inline constexpr int kKeyBreak = -1;

// A mouse report the terminal sent (with the mouse switched on): a click of
// the first button, or a notch of the wheel, over a cell.
struct MouseEvent {
  enum class Kind : uint8_t { kClick, kWheelUp, kWheelDown };
  Kind kind = Kind::kClick;
  int row = 1;  // the cell, from 1 (at most kMouseMaxCell)
  int col = 1;
  bool operator==(const MouseEvent&) const = default;
};
inline constexpr int kMouseMaxCell = 511;

// The report as the code ReadKey returns for it (key::IsMouse), and back.
constexpr int MouseCode(const MouseEvent& e) {
  const auto cell = [](int n) { return n < 1 ? 1 : n > kMouseMaxCell ? kMouseMaxCell : n; };
  return key::kMouseFirst + (static_cast<int>(e.kind) << 18) + (cell(e.row) << 9) + cell(e.col);
}
constexpr MouseEvent MouseFromCode(int code) {
  const int v = code - key::kMouseFirst;
  return {static_cast<MouseEvent::Kind>(v >> 18), (v >> 9) & 0x1FF, v & 0x1FF};
}

class Console {
 public:
  virtual ~Console() = default;

  // Cells, rows and columns from 1. Writing only changes the buffer; the
  // terminal is brought up to date by Flush (ReadKey flushes first).
  Cell& At(int row, int col) { return cells_[Index(row, col)]; }
  const Cell& At(int row, int col) const { return cells_[Index(row, col)]; }
  CellGrid& cells() { return cells_; }
  const CellGrid& cells() const { return cells_; }

  // The text cursor: hidden, or shown at row, column in one of two shapes.
  void SetCursor(int row, int col, CursorShape shape) {
    cursor_row_ = row;
    cursor_col_ = col;
    cursor_shape_ = shape;
  }
  void HideCursor() { cursor_shape_ = CursorShape::kHidden; }
  int cursor_row() const { return cursor_row_; }
  int cursor_col() const { return cursor_col_; }
  CursorShape cursor_shape() const { return cursor_shape_; }

  // Sends what changed since the last flush.
  virtual void Flush() = 0;

  // Display off keeps the cells; on shows them again (idle blanking).
  virtual void SetDisplayOn(bool on) = 0;
  virtual bool display_on() const = 0;

  // Flushes, then waits for one key and returns its code (never 0: keys
  // without a code are dropped). After kIdleBlankTicks without a key the
  // display goes off; the key that wakes it is discarded and the wait goes
  // on. Returns kKeyBreak when the break flag is raised while waiting.
  // With the mouse switched on it also returns a mouse report's code
  // (key::IsMouse, MouseFromCode).
  virtual int ReadKey() = 0;
  // True when a key or a mouse report is waiting (ReadKey then returns at
  // once); does not remove it. Bytes that begin a key
  // (a lone Esc, the start of a sequence) count as a key on its way: the
  // test then waits until they are decided, at most the Esc timeout, and
  // answers whether a key came of them. Otherwise it does not wait.
  virtual bool KeyWaiting() = 0;
  // True when the last key ReadKey returned came in a bracketed paste and
  // the paste's next key is waiting: the keys of a paste are one action.
  virtual bool PasteGoesOn() { return false; }
  // Reads what the terminal has sent so far without waiting: keys are kept
  // for ReadKey, and a break among them raises the flag. Decision points
  // call it, so that a break is seen even where no key is read.
  virtual void ReadAhead() {}
  // Waits until a key is waiting, the break flag is raised, one of fds is
  // ready (revents set as poll sets them) or timeout_ms has passed (-1: no
  // limit), reading the terminal meanwhile as ReadAhead does. The screen is
  // brought up to date first. For devices that keep the program waiting.
  virtual void WaitWith(std::span<pollfd> fds, int timeout_ms) {
    Flush();
    poll(fds.data(), fds.size(), timeout_ms);
  }

  // Timer ticks (18.2 a second) since some fixed moment.
  virtual uint32_t Ticks() = 0;

  // Sounds the speaker at hz for the given hundredths of a second and holds
  // the program for the duration (in whole 55 ms ticks, rounded down):
  // nothing drawn after it shows, and no key, tick or device is read,
  // before the duration is over. Below 100 Hz it is silence for the
  // duration.
  virtual void Beep(int hz, int hundredths) = 0;

 private:
  static int Index(int row, int col) { return (row - 1) * kScreenCols + (col - 1); }

  CellGrid cells_{};
  int cursor_row_ = 1;
  int cursor_col_ = 1;
  CursorShape cursor_shape_ = CursorShape::kHidden;
};

// Ticks a beep lasts: hundredths times 10, divided by 55, rounded down.
constexpr uint32_t BeepTicks(int hundredths) {
  return hundredths <= 0 ? 0u : static_cast<uint32_t>(hundredths * 10 / 55);
}

}  // namespace tq
