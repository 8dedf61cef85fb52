#include "terminal/drivers/charset.h"

#include <langinfo.h>

#include <array>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <string>

#include "codepage/cp437.h"

namespace tq {
namespace {

// One ASCII character for each code a set has no form of, neither as its
// own byte nor in the line-drawing set; codes 0x20-0x7E stand for
// themselves. Rows of 16 codes.
constexpr std::string_view kLowStandIns =
    " oo****o#oo*****"   // 0x00-0x0F  ☺ ☻ ♥ ♦ ♣ ♠ • ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼
    "><|!PS-|^v><L-^v";  // 0x10-0x1F  ► ◄ ↕ ‼ ¶ § ▬ ↨ ↑ ↓ → ← ∟ ↔ ▲ ▼
constexpr char kHouseStandIn = '^';  // 0x7F ⌂
constexpr std::string_view kHighStandIns =
    "CueaaaaceeeiiiAA"   // 0x80-0x8F  Ç ü é â ä à å ç ê ë è ï î ì Ä Å
    "EaAooouuyOUcLYPf"   // 0x90-0x9F  É æ Æ ô ö ò û ù ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    "aiounNao?--//!<>"   // 0xA0-0xAF  á í ó ú ñ Ñ ª º ¿ ⌐ ¬ ½ ¼ ¡ « »
    "###|++++++|+++++"   // 0xB0-0xBF  shades, lines
    "++++-++++++++-++"   // 0xC0-0xCF
    "+++++++++++#####"   // 0xD0-0xDF  lines, blocks
    "asGpSsutFOOd8fen"   // 0xE0-0xEF  α ß Γ π Σ σ µ τ Φ Θ Ω δ ∞ φ ε ∩
    "=+><||/~o..vn2# ";  // 0xF0-0xFF  ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈ ° ∙ · √ ⁿ ² ■ nbsp
static_assert(kLowStandIns.size() == 32 && kHighStandIns.size() == 128);

// The DEC line-drawing set's character for a Unicode one, 0 when it has
// none: every line character as the single line of the same shape, the
// shades and blocks as its one shade.
char LineDrawing(char32_t u) {
  // A table: one line per character drawn, every code point that becomes it.
  // clang-format off
  switch (u) {
    case 0x2500: case 0x2550: return 'q';  // ─ ═
    case 0x2502: case 0x2551: return 'x';  // │ ║
    case 0x250C: case 0x2552: case 0x2553: case 0x2554: return 'l';  // ┌
    case 0x2510: case 0x2555: case 0x2556: case 0x2557: return 'k';  // ┐
    case 0x2514: case 0x2558: case 0x2559: case 0x255A: return 'm';  // └
    case 0x2518: case 0x255B: case 0x255C: case 0x255D: return 'j';  // ┘
    case 0x251C: case 0x255E: case 0x255F: case 0x2560: return 't';  // ├
    case 0x2524: case 0x2561: case 0x2562: case 0x2563: return 'u';  // ┤
    case 0x252C: case 0x2564: case 0x2565: case 0x2566: return 'w';  // ┬
    case 0x2534: case 0x2567: case 0x2568: case 0x2569: return 'v';  // ┴
    case 0x253C: case 0x256A: case 0x256B: case 0x256C: return 'n';  // ┼
    case 0x221F: return 'm';  // ∟ is a corner
    case 0x2591: case 0x2592: case 0x2593: case 0x2588:
    case 0x2584: case 0x258C: case 0x2590: case 0x2580: return 'a';  // ░ ▒ ▓ █ ▄ ▌ ▐ ▀
    case 0x25A0: case 0x2666: return '`';  // ■ ♦ as ◆
    case 0x00B0: return 'f';  // °
    case 0x00B1: return 'g';  // ±
    case 0x2264: return 'y';  // ≤
    case 0x2265: return 'z';  // ≥
    case 0x03C0: return '{';  // π
    case 0x00A3: return '}';  // £
    case 0x00B7: case 0x2219: case 0x2022: return '~';  // · ∙ • as ·
    default: return 0;
  }
  // clang-format on
}

char32_t LineDrawingShown(char c) {
  switch (c) {
    case 'q': return 0x2500;
    case 'x': return 0x2502;
    case 'l': return 0x250C;
    case 'k': return 0x2510;
    case 'm': return 0x2514;
    case 'j': return 0x2518;
    case 't': return 0x251C;
    case 'u': return 0x2524;
    case 'w': return 0x252C;
    case 'v': return 0x2534;
    case 'n': return 0x253C;
    case 'a': return 0x2592;
    case '`': return 0x25C6;
    case 'f': return 0x00B0;
    case 'g': return 0x00B1;
    case 'y': return 0x2264;
    case 'z': return 0x2265;
    case '{': return 0x03C0;
    case '}': return 0x00A3;
    case '~': return 0x00B7;
    default: return static_cast<unsigned char>(c);
  }
}

// The eight places where ISO-8859-15 differs from ISO-8859-1.
char32_t Latin9Replacement(uint8_t byte) {
  switch (byte) {
    case 0xA4: return 0x20AC;  // €
    case 0xA6: return 0x0160;  // Š
    case 0xA8: return 0x0161;  // š
    case 0xB4: return 0x017D;  // Ž
    case 0xB8: return 0x017E;  // ž
    case 0xBC: return 0x0152;  // Œ
    case 0xBD: return 0x0153;  // œ
    case 0xBE: return 0x0178;  // Ÿ
    default: return 0;
  }
}

// Upper case without '-', '_' and blanks: "iso-8859-1" and "ISO8859_1" match.
std::string Folded(const char* name) {
  std::string out;
  for (const char* p = name; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '-' || c == '_' || c == ' ') continue;
    out += static_cast<char>(std::toupper(c));
  }
  return out;
}

// The set a name stands for; `known` false when it names none of ours.
Charset Named(const char* name, bool* known) {
  const std::string n = Folded(name);
  *known = true;
  if (n == "UTF8") return Charset::kUtf8;
  if (n == "LATIN1" || n == "ISO88591" || n == "L1") return Charset::kLatin1;
  if (n == "LATIN9" || n == "ISO885915" || n == "L9") return Charset::kLatin9;
  if (n == "ASCII" || n == "USASCII" || n == "ANSIX3.41968") return Charset::kAscii;
  *known = false;
  return Charset::kAscii;
}

}  // namespace

Charset ChooseCharset(const char* override_value, const char* codeset) {
  bool known = false;
  if (override_value != nullptr && *override_value != '\0') {
    const Charset c = Named(override_value, &known);
    if (known) return c;
  }
  if (codeset == nullptr) return Charset::kAscii;
  return Named(codeset, &known);  // any other set: ASCII is in all of them
}

std::string LocaleCodeset() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string previous = current != nullptr ? current : "C";
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const std::string codeset = nl_langinfo(CODESET);
    std::setlocale(LC_CTYPE, previous.c_str());
    return codeset;
  }
  // Not installed: the name still says what the terminal was set up for.
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(var);
    if (value == nullptr || *value == '\0') continue;
    std::string name = value;
    const size_t dot = name.find('.');
    if (dot == std::string::npos) return "";
    name = name.substr(dot + 1);
    return name.substr(0, name.find('@'));
  }
  return "";
}

Charset CharsetFromEnvironment() {
  const std::string codeset = LocaleCodeset();
  return ChooseCharset(std::getenv("TALEQUARRY_CHARSET"), codeset.c_str());
}

NarrowGlyph NarrowGlyphOf(uint8_t code, Charset charset) {
  const char32_t u = Cp437ToUnicode(code);
  if (u < 0x80) return {static_cast<char>(u), false};
  const bool latin = charset == Charset::kLatin1 || charset == Charset::kLatin9;
  if (latin && u >= 0xA0 && u <= 0xFF &&
      !(charset == Charset::kLatin9 && Latin9Replacement(static_cast<uint8_t>(u)) != 0))
    return {static_cast<char>(u), false};
  if (const char c = LineDrawing(u); c != 0) return {c, true};
  if (code == 0x7F) return {kHouseStandIn, false};
  if (code < 0x20) return {kLowStandIns[code], false};
  return {kHighStandIns[code - 0x80], false};
}

char32_t ShownCharacter(uint8_t code, Charset charset) {
  if (charset == Charset::kUtf8) return Cp437ToUnicode(code);
  const NarrowGlyph g = NarrowGlyphOf(code, charset);
  if (g.line_drawing) return LineDrawingShown(g.byte);
  return static_cast<unsigned char>(g.byte);
}

char32_t CharsetByteToUnicode(uint8_t byte, Charset charset) {
  if (byte < 0x80) return byte;
  // 0x80-0x9F are no characters of the Latin sets. They are not taken as
  // Alt with a control key either: typed text of another set (UTF-8's ś is
  // C5 9B) would then hold keys such as Ctrl-Esc that leave the form.
  if (byte < 0xA0) return 0;
  switch (charset) {
    case Charset::kUtf8:
    case Charset::kAscii: return 0;
    case Charset::kLatin1: return byte;
    case Charset::kLatin9:
      if (const char32_t u = Latin9Replacement(byte); u != 0) return u;
      return byte;
  }
  return 0;
}

}  // namespace tq
