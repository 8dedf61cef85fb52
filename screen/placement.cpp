#include "screen/engine.h"

#include <algorithm>

namespace tq {

// A pop-up opens just below the last output, or above it when there is no
// room below, or centred vertically when there is room neither way; to the
// right of it when it fits, else right-aligned with it or centred.
Placement PlaceWindow(int rows, int cols, const OutputPos& last) {
  Placement p;
  const int r = last.row;
  if (kScreenRows - r >= rows) {
    p.top = r + 1;
  } else if (r - 1 < rows) {
    p.top = (kScreenRows - rows) / 2 + 1;
  } else {
    p.top = r - rows;
  }
  const int c = std::clamp(last.col, 1, kScreenCols);
  if (kScreenCols + 1 - c - last.width < cols) {
    p.left = c < cols ? (kScreenCols - cols) / 2 + 1 : c - cols + 1;
  } else {
    p.left = c + last.width;
  }
  return p;
}

}  // namespace tq
