// Code page 437: every one of the 256 codes has a printable Unicode form
// (0x00 shows as a blank, 0x01-0x1F and 0x7F as their glyphs), so no cell's
// contents can ever reach the terminal as a control byte.
#pragma once

#include <cstdint>
#include <string>

namespace tq {

// The Unicode character drawn for a code page 437 code.
char32_t Cp437ToUnicode(uint8_t code);
// Appends the UTF-8 form of a character of the Basic Multilingual Plane.
void AppendUtf8(char32_t cp, std::string& out);
// Appends the UTF-8 form of the code's glyph.
void AppendCp437Utf8(uint8_t code, std::string& out);
// The code page 437 character typed as this Unicode character: 0x20-0xFF,
// or 0 when it has none (the glyphs of 0x00-0x1F are not text).
uint8_t Cp437FromUnicode(char32_t ch);

}  // namespace tq
