// A double-lined box drawn straight into the console's cells, for the
// messages that stand over whatever is on the screen and open no window:
// the program-stop box, the device-error prompt and the fatal error report.
#pragma once

#include <cstdint>
#include <string_view>

#include "terminal/console.h"

namespace tq {

// The text in one colour from (row, col) on; what passes the right edge of
// the screen is left out.
void PutText(Console& c, int row, int col, std::string_view text, uint8_t attr);

// Where a box stands on the screen (its top left corner) and its size in
// cells.
struct BoxArea {
  int top = 1;
  int left = 1;
  int width = 0;
  int height = 0;
};

// The frame and blank inside of the box.
void DrawAlertBox(Console& c, const BoxArea& box, uint8_t attr);

}  // namespace tq
