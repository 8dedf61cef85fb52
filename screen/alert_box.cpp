/*
 * Writes text and frames over the console's cells, building a box row by row as strings that
 * PutText clips to the screen.
 */
#include "screen/alert_box.h"

#include <string>

#include "screen/box_chars.h"

namespace tq {

void PutText(Console& c, int row, int col, std::string_view text, uint8_t attr) {
  if (row < 1 || row > kScreenRows) return;
  for (size_t i = 0; i < text.size(); ++i) {
    const int at = col + static_cast<int>(i);
    if (at >= 1 && at <= kScreenCols) c.At(row, at) = Cell{static_cast<uint8_t>(text[i]), attr};
  }
}

void DrawAlertBox(Console& c, const BoxArea& box, uint8_t attr) {
  for (int r = 0; r < box.height; ++r) {
    const bool first = r == 0, last = r == box.height - 1;
    std::string row(static_cast<size_t>(box.width), first || last ? kDHoriz : ' ');
    // The corners need a width of at least 1; a default BoxArea has width 0 but also height 0, so
    // no row is built.
    row.front() = first ? kDTopLeft : last ? kDBottomLeft : kDVert;
    row.back() = first ? kDTopRight : last ? kDBottomRight : kDVert;
    PutText(c, box.top + r, box.left, row, attr);
  }
}

}  // namespace tq
