// The mouse as keys: each field that takes the mouse turns a report into
// the keys a user would have typed for it, so the mouse does nothing a key
// cannot. A wheel notch is three lines (Up or Down three times); a click
// on a cell of a text is the cursor keys that lead there.
#pragma once

#include <functional>
#include <vector>

#include "terminal/console.h"

namespace tq {

// What a mouse report means where a key is read: the keys for it, in
// order; none when the mouse means nothing there.
using MouseKeys = std::function<std::vector<int>(const MouseEvent&)>;

inline constexpr int kWheelLines = 3;

// Up or Down kWheelLines times for a wheel notch; nothing for a click.
std::vector<int> WheelKeys(const MouseEvent& e);
// A cell by its row and column.
struct CellPlace {
  int row = 0;
  int col = 0;
};

// Up or Down for the rows, then Left or Right for the columns, from one
// cell to another.
std::vector<int> CursorKeysTo(CellPlace from, CellPlace to);

}  // namespace tq
