/*
 * Turns wheel notches and cell-to-cell moves into lists of key codes, with no state kept between
 * calls.
 */
#include "screen/mouse_keys.h"

#include "terminal/key_codes.h"

namespace tq {

std::vector<int> WheelKeys(const MouseEvent& e) {
  switch (e.kind) {
    case MouseEvent::Kind::kWheelUp: return std::vector<int>(kWheelLines, key::kUp);
    case MouseEvent::Kind::kWheelDown: return std::vector<int>(kWheelLines, key::kDown);
    case MouseEvent::Kind::kClick: break;
  }
  return {};
}

std::vector<int> CursorKeysTo(CellPlace from, CellPlace to) {
  std::vector<int> keys;
  // Of each opposing pair of loops at most one runs: row 2, column 5 to row 4, column 4 gives
  // Down, Down, Left; equal cells give none.
  for (int r = from.row; r < to.row; ++r) keys.push_back(key::kDown);
  for (int r = from.row; r > to.row; --r) keys.push_back(key::kUp);
  for (int c = from.col; c < to.col; ++c) keys.push_back(key::kRight);
  for (int c = from.col; c > to.col; --c) keys.push_back(key::kLeft);
  return keys;
}

}  // namespace tq
