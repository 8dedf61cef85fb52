// A terminal cell's colours and attributes read as a PC attribute byte, or
// spelled out where they are none.
#pragma once

#include <vterm.h>

#include <string>

namespace tq::e2e::harness {

// The PC attribute byte of a cell in plain PC colours (blink the only
// attribute); -1 for any other cell.
int CellAttr(const VTermScreenCell& cell);
// The attribute byte in two hex digits ("1E"), or spelled out as harness.h
// describes (d/d, i196/i21, #rrggbb, +bold, ...).
std::string CellKey(const VTermScreenCell& cell);
std::string HexKey(int attr);
// "3f" and "3F" are the same key; spelled-out keys stay as written.
std::string NormaliseKey(std::string key);

}  // namespace tq::e2e::harness
