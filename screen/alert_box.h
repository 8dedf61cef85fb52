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

// The frame and blank inside of a box of width x height cells whose top
// left corner is at (top, left).
void DrawAlertBox(Console& c, int top, int left, int width, int height, uint8_t attr);

}  // namespace tq
