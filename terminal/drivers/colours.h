// PC text attributes as terminal colour selections (SGR). The attribute
// byte holds the foreground in bits 0-3, the background in bits 4-6 and
// blink in bit 7; PC colour numbers run blue=1, red=4, the terminal's ANSI
// numbers red=1, blue=4.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tq {

enum class ColourMode : uint8_t {
  kSixteen,      // SGR 30-37/90-97 foregrounds, 40-47 backgrounds
  kTrueColour,   // 38;2 and 48;2 with the exact VGA RGB values
  kLinuxConsole  // 30-37 with bold for the bright foregrounds, 40-47
};

// The mode for a terminal described by TERM and COLORTERM (either may be
// null). The Linux console folds 24-bit colour to its 16, so TERM=linux
// wins over COLORTERM.
ColourMode ChooseColourMode(const char* term, const char* colorterm);

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// PC colour 0-15 to ANSI colour 0-15 (bits 0 and 2 exchanged; its own
// inverse, so it also maps back).
constexpr int PcToAnsi(int pc) { return (pc & 0x0A) | ((pc & 1) << 2) | ((pc >> 2) & 1); }
// The VGA palette's RGB for PC colour 0-15.
Rgb VgaRgb(int pc);

// Appends the SGR sequence (CSI ... m) that changes the terminal's pen
// from `from` to `to`; `from` empty means the pen is unknown, so every part
// is set afresh after a reset. Appends nothing when from == to.
void AppendSgr(ColourMode mode, std::optional<uint8_t> from, uint8_t to, std::string& out);

}  // namespace tq
