/*
 * Plays a writer's bytes into a libvterm model and reads the cells back in the program's own
 * terms, so tests can compare them with a grid. Feed brings the bytes to UTF-8 first where the
 * character set needs it; At turns a cell's glyph and colours into a code and an attribute, and
 * Mismatch does so for the whole grid. Rows and columns count from 1. TextOutsideSequences needs
 * no screen: it scans the raw bytes itself.
 */
#include "vterm_screen.h"

#include <cstdio>

#include "codepage/cp437.h"

namespace tq::test {

VtermScreen::VtermScreen(ColourMode mode, Charset charset) : mode_(mode), charset_(charset) {
  from_unicode_.fill(-1);
  // Counting down lets the lowest code win where several codes share one Unicode character.
  for (int code = 255; code >= 0; --code) from_unicode_[Cp437ToUnicode(code)] = code;
  from_unicode_[0x20] = 0x20;  // code 0 is drawn as a blank too
}

void VtermScreen::Feed(std::string_view bytes) {
  if (charset_ == Charset::kUtf8) {
    vt_.Write(bytes);
    return;
  }
  // Escape sequences are ASCII, so every high byte is a character of the set.
  std::string utf8;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    char32_t u = b < 0x80 ? b : CharsetByteToUnicode(b, charset_);
    // A byte the set has no character for becomes U+FFFD, so it shows as a wrong glyph rather than
    // being sent on as NUL.
    if (u == 0 && b != 0) u = 0xFFFD;
    AppendUtf8(u, utf8);
  }
  vt_.Write(utf8);
}

char32_t VtermScreen::Shown(int row, int col) const {
  const VTermScreenCell c = vt_.Cell(row, col);
  if (c.chars[0] != 0 && c.chars[1] != 0) return 0xFFFD;
  return c.chars[0] == 0 ? 0x20 : c.chars[0];
}

// Returns a PC colour from 0 to 15. Each early -1 first adds a reason to `why`, because At builds
// an attribute whenever `why` is empty.
int VtermScreen::Colour(const VTermColor& c, bool bold, bool is_fg, std::string& why) const {
  if ((is_fg && VTERM_COLOR_IS_DEFAULT_FG(&c)) || (!is_fg && VTERM_COLOR_IS_DEFAULT_BG(&c))) {
    why += is_fg ? "default fg " : "default bg ";
    return -1;
  }
  int pc = -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    int idx = c.indexed.idx;
    if (mode_ == ColourMode::kTrueColour || idx > 15) {
      why += "indexed " + std::to_string(idx) + " ";
      return -1;
    }
    // A bright foreground on the console is bold plus an index of 0 to 7: bold with index 1
    // becomes 9 here.
    if (mode_ == ColourMode::kLinuxConsole && is_fg) {
      if (idx > 7) {
        why += "bright index on the console ";
        return -1;
      }
      if (bold) idx += 8;
    }
    // ANSI and PC numbers differ by swapped red and blue bits, so one mapping serves both ways:
    // ANSI 1 (red) is PC 4.
    pc = PcToAnsi(idx);
  } else if (VTERM_COLOR_IS_RGB(&c)) {
    for (int i = 0; i < 16; ++i) {
      if (VgaRgb(i) == Rgb{c.rgb.red, c.rgb.green, c.rgb.blue}) pc = i;
    }
    if (mode_ != ColourMode::kTrueColour || pc < 0) {
      why += "rgb ";
      return -1;
    }
  }
  // The attribute leaves three bits for the background, since bit 7 is blink.
  if (!is_fg && pc > 7) {
    why += "bright bg ";
    return -1;
  }
  return pc;
}

VtermScreen::Read VtermScreen::At(int row, int col) const {
  const VTermScreenCell c = vt_.Cell(row, col);
  Read r;
  const uint32_t u = c.chars[0] == 0 ? 0x20 : c.chars[0];
  r.ch = u < from_unicode_.size() ? from_unicode_[u] : -1;
  if (c.chars[0] != 0 && c.chars[1] != 0) r.ch = -1;
  if (c.attrs.reverse) r.why += "reverse ";
  if (c.attrs.underline) r.why += "underline ";
  if (c.attrs.italic) r.why += "italic ";
  if (c.attrs.bold && mode_ != ColourMode::kLinuxConsole) r.why += "bold ";
  const int fg = Colour(c.fg, c.attrs.bold, true, r.why);
  const int bg = Colour(c.bg, false, false, r.why);
  // Foreground 14 on background 1 with blink gives 0x0E | 0x10 | 0x80 = 0x9E.
  if (r.why.empty()) r.attr = fg | (bg << 4) | (c.attrs.blink ? 0x80 : 0);
  return r;
}

std::string VtermScreen::Mismatch(const CellGrid& grid) const {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenCols; ++col) {
      const Cell& want = grid[(row - 1) * kScreenCols + col - 1];
      Read got = At(row, col);
      const int want_ch = want.ch == 0 ? 0x20 : want.ch;
      if (charset_ != Charset::kUtf8) {
        // libvterm draws the line-drawing set's ≤ and ≥ as their slanted forms.
        char32_t shown = Shown(row, col);
        if (shown == 0x2A7D) shown = 0x2264;
        if (shown == 0x2A7E) shown = 0x2265;
        // Here the glyph decides, not the code At found: a match takes over the wanted code so
        // that the test below passes.
        got.ch = shown == ShownCharacter(want.ch, charset_) ? want_ch : -1;
      }
      if (got.ch != want_ch || got.attr != want.attr) {
        char buf[200];
        // The masks print -1 as FF; the U+ value and the reasons tell what was really there.
        std::snprintf(buf, sizeof buf, "row %d col %d: want %02X/%02X, got %02X/%02X (U+%04X) %s",
                      row, col, want_ch, want.attr, got.ch & 0xFF, got.attr & 0xFF,
                      static_cast<unsigned>(Shown(row, col)), got.why.c_str());
        return buf;
      }
    }
  }
  return "";
}

int VtermScreen::cursor_row() const { return vt_.StateCursor().row + 1; }

int VtermScreen::cursor_col() const { return vt_.StateCursor().col + 1; }

// Stops at the first fault and returns the text before it. An error already in *error is kept.
std::string TextOutsideSequences(std::string_view bytes, std::string* error, Charset charset) {
  std::string text;
  size_t i = 0;
  auto fail = [&](const char* what) {
    if (error->empty()) *error = std::string(what) + " at byte " + std::to_string(i);
  };
  while (i < bytes.size()) {
    const unsigned char b = bytes[i];
    if (b == 0x1B) {
      if (bytes.substr(i, 3) == "\x1b(0" || bytes.substr(i, 3) == "\x1b(B") {
        i += 3;
        continue;
      }
      // Only CSI sequences with numeric parameters: ESC [ [?>] [0-9; ]* final
      if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
        fail("ESC without CSI");
        return text;
      }
      size_t j = i + 2;
      // The blank is accepted for sequences such as ESC [ 0 q with a blank before the q.
      while (j < bytes.size() &&
             (std::string_view("0123456789;?> ").find(bytes[j]) != std::string_view::npos)) {
        ++j;
      }
      if (j >= bytes.size() || bytes[j] < 0x40 || bytes[j] > 0x7E) {
        fail("unterminated CSI");
        return text;
      }
      i = j + 1;
      continue;
    }
    if (b < 0x20 || b == 0x7F) {
      fail("control byte");
      return text;
    }
    if (charset != Charset::kUtf8) {
      if (b >= 0x80 && (charset == Charset::kAscii || b <= 0x9F)) {
        fail(charset == Charset::kAscii ? "byte above 127" : "C1 control");
        return text;
      }
      text += static_cast<char>(b);
      ++i;
      continue;
    }
    // One UTF-8 character.
    int len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 0;
    // Four-byte leads are refused too, as is a character cut off by the end of the bytes.
    if (len == 0 || i + len > bytes.size()) {
      fail("bad UTF-8 lead");
      return text;
    }
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : (b & 0x0F);
    for (int k = 1; k < len; ++k) {
      const unsigned char cb = bytes[i + k];
      if ((cb & 0xC0) != 0x80) {
        fail("bad UTF-8 continuation");
        return text;
      }
      cp = (cp << 6) | (cb & 0x3F);
    }
    // C2 9B decodes to 0x9B, a C1 control that the byte test above cannot see.
    if (cp >= 0x80 && cp <= 0x9F) {
      fail("C1 control");
      return text;
    }
    text.append(bytes.substr(i, len));
    i += len;
  }
  return text;
}

}  // namespace tq::test
