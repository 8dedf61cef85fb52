// The check that a screen description says what its procedure means: its
// references resolve and its numbers match their places. Each screen of
// the program is put through it by a test, and the engine asserts it when
// it opens a window.
#pragma once

#include <string>
#include <vector>

#include "screen/screen_desc.h"

namespace tq {

// What is wrong with a description, one text a fault, empty when nothing
// is: a group that names no repeat group, a name given twice, a field,
// display element or menu item whose number is not its place.
std::vector<std::string> DescriptionFaults(const ScreenDesc& desc);

// The elements that the procedure knows by number but the description does
// not number (for a program's screens, where every one is numbered).
std::vector<std::string> UnnumberedElements(const ScreenDesc& desc);

}  // namespace tq
