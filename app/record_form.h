// The update form's screen, apart from the procedure so that it can be
// checked on its own.
#pragma once

#include <cstdint>
#include <span>

#include "screen/screen_desc.h"
#include "store/myth_file.h"

namespace tq {

// The form, its text area bound to memo (MEMO).
ScreenDesc UpdBibleScreen(std::span<uint8_t, kMemoLength> memo);

}  // namespace tq
