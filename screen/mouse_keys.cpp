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

std::vector<int> CursorKeysTo(int row, int col, int to_row, int to_col) {
  std::vector<int> keys;
  for (int r = row; r < to_row; ++r) keys.push_back(key::kDown);
  for (int r = row; r > to_row; --r) keys.push_back(key::kUp);
  for (int c = col; c < to_col; ++c) keys.push_back(key::kRight);
  for (int c = col; c > to_col; --c) keys.push_back(key::kLeft);
  return keys;
}

}  // namespace tq
