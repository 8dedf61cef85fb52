// The reading screen's list window, apart from the procedure so that it
// can be checked on its own.
#pragma once

#include <cstdint>

#include "screen/screen_desc.h"

namespace tq {

// The list window: its bar on the page line *bar_index, stopping on the
// first *entries lines.
ScreenDesc ShoEScreen(uint8_t* bar_index, const int* entries);

}  // namespace tq
