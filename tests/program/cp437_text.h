// Code page 437 and UTF-8 as the harness reads a screen back.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tq::e2e::harness {

// The code page 437 code whose glyph the program draws as cp (a blank for
// a cell never written); -1 when no code has that glyph.
int Cp437FromCodePoint(char32_t cp);
void AppendUtf8(char32_t cp, std::string& out);
// Decodes one code point at text[*pos] and advances; a broken sequence
// gives U+FFFD for its first byte.
char32_t NextCodePoint(std::string_view text, size_t* pos);
// A character as a message shows it: 'x' (U+0078).
std::string CodePointName(char32_t cp);

}  // namespace tq::e2e::harness
