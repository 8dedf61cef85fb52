#include "tests/program/cell_attributes.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace tq::e2e::harness {
namespace {

// ANSI colour order to PC order: blue/red and cyan/brown trade places,
// that is bits 0 and 2 swap; bit 3 (bright) stays.
int AnsiToPc(int ansi) {
  const int low = ansi & 7;
  return (ansi & 8) | ((low & 1) << 2) | (low & 2) | ((low & 4) >> 2);
}

// The VGA palette in PC order, as the program sends it to a terminal that
// has direct colour.
constexpr std::array<std::array<uint8_t, 3>, 16> kVga = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// The PC colour number of a terminal colour, if it is one of the first
// `limit` PC colours given as a palette index or as its exact VGA value.
std::optional<int> PcColour(const VTermColor& c, bool is_fg, int limit) {
  if (is_fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return std::nullopt;
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    if (c.indexed.idx < limit) return AnsiToPc(c.indexed.idx);
    return std::nullopt;
  }
  for (int i = 0; i < limit; ++i) {
    const auto& v = kVga[static_cast<size_t>(i)];
    if (c.rgb.red == v[0] && c.rgb.green == v[1] && c.rgb.blue == v[2]) return i;
  }
  return std::nullopt;
}

std::string ColourName(const VTermColor& c, bool is_fg) {
  if (is_fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return "d";
  char buf[16];
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    std::snprintf(buf, sizeof buf, "i%d", c.indexed.idx);
  } else {
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.rgb.red, c.rgb.green, c.rgb.blue);
  }
  return buf;
}

}  // namespace

std::string HexKey(int attr) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02X", attr & 0xFF);
  return buf;
}

int CellAttr(const VTermScreenCell& cell) {
  const bool plain = !cell.attrs.bold && !cell.attrs.reverse && !cell.attrs.underline &&
                     !cell.attrs.italic && !cell.attrs.strike;
  const auto fg = PcColour(cell.fg, true, 16);
  const auto bg = PcColour(cell.bg, false, 8);
  if (!plain || !fg || !bg) return -1;
  return (cell.attrs.blink ? 0x80 : 0) | (*bg << 4) | *fg;
}

std::string CellKey(const VTermScreenCell& cell) {
  const int attr = CellAttr(cell);
  if (attr >= 0) return HexKey(attr);
  std::string key = ColourName(cell.fg, true) + "/" + ColourName(cell.bg, false);
  if (cell.attrs.bold) key += "+bold";
  if (cell.attrs.blink) key += "+blink";
  if (cell.attrs.reverse) key += "+rev";
  if (cell.attrs.underline) key += "+ul";
  if (cell.attrs.italic) key += "+it";
  if (cell.attrs.strike) key += "+strike";
  return key;
}

std::string NormaliseKey(std::string key) {
  if (!key.empty() && key.size() <= 2 &&
      key.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
    return HexKey(static_cast<int>(std::strtol(key.c_str(), nullptr, 16)));
  }
  return key;
}

}  // namespace tq::e2e::harness
