// The about screen's description, apart from the procedure so that it can
// be checked on its own.
#pragma once

#include "screen/screen_desc.h"

namespace tq {

ScreenDesc WhyScreen();

}  // namespace tq
