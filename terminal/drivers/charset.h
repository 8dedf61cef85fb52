// The terminal's character set: which bytes draw a code page 437 character
// and what the bytes typed at the terminal stand for. It comes from the
// locale, as for any terminal program, or from TALEQUARRY_CHARSET when the
// terminal's set differs from the locale's.
//
// UTF-8 draws every character as its own glyph. The single-byte sets draw
// the characters they have as their own byte (the Latin ones the accented
// letters, £, ±, ° ...), the lines, corners, tees and shades through the
// DEC line-drawing set (double lines as single ones there, blocks as its
// shade), and every other character as one ASCII stand-in, so that each
// character still takes exactly one cell.
#pragma once

#include <cstdint>
#include <string>

namespace tq {

enum class Charset : uint8_t {
  kUtf8,
  kLatin1,  // ISO-8859-1
  kLatin9,  // ISO-8859-15: Latin-1 with €, Œ, Š, Ž ... in place of ¤, ¼, ½ ...
  kAscii,   // the C locale, and any set not named above
};

// TALEQUARRY_CHARSET ("utf-8", "latin1", "latin9", "ascii" and their usual
// spellings, any case) wins; an empty or unknown value leaves the choice
// to the locale's codeset name (nl_langinfo(CODESET): "UTF-8",
// "ISO-8859-1", "ANSI_X3.4-1968" ...). Either may be null.
Charset ChooseCharset(const char* override_value, const char* codeset);

// The codeset of the locale the environment names (LC_ALL, LC_CTYPE,
// LANG), asked of the C library; the program's own locale stays "C", so
// nothing else (case conversion, number formats) changes with it. A locale
// that is not installed gives the codeset its name ends with ("de_DE.UTF-8"
// gives "UTF-8"), else "".
std::string LocaleCodeset();

// ChooseCharset from TALEQUARRY_CHARSET and the locale.
Charset CharsetFromEnvironment();

// How a code page 437 character is drawn in a single-byte set: a byte of
// the set itself, or a character of the DEC line-drawing set (the byte to
// send after ESC ( 0).
struct NarrowGlyph {
  char byte;
  bool line_drawing;
};
NarrowGlyph NarrowGlyphOf(uint8_t code, Charset charset);

// The Unicode character a terminal in a single-byte set shows for the
// code (what NarrowGlyphOf's bytes draw); for UTF-8, the code's own glyph.
char32_t ShownCharacter(uint8_t code, Charset charset);

// The character a byte typed in a single-byte set stands for, or 0 when
// the byte is none of the set's characters (so also for 0x80-0x9F, the C1
// controls, which the Latin sets leave out).
char32_t CharsetByteToUnicode(uint8_t byte, Charset charset);

}  // namespace tq
