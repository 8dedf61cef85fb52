#include "terminal/drivers/key_spellings.h"

#include "codepage/cp437.h"
#include "terminal/key_codes.h"

namespace tq::keyspell {
namespace {

bool IsLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Upper(char32_t c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); }

// Alt with a character key. Letters, digits, minus and = have codes of
// their own; a few punctuation keys are the fallbacks for keys that plain
// terminals cannot send (kFallbacks below lists them for the key table).
int AltChar(char32_t c) {
  if (IsLetter(c)) return key::Alt(Upper(c));
  if (c >= '0' && c <= '9') return key::Alt(static_cast<char>(c));
  switch (c) {
    case '-': return key::Alt('-');
    case '=': return key::Alt('=');
    case '*': return key::kPadStar;          // Alt-* or Alt with keypad *
    case '+': return key::kShiftPadPlus;     // Alt with keypad +
    case '`': return key::kShiftEsc;         // the key below Esc
    case '\'': return key::kShiftEnter;      // the key left of Enter
    case '\\': return key::kShiftBackspace;  // the key below Backspace
    case '/': return key::kCtrlPrtSc;
    default: return 0;
  }
}

int CtrlChar(char32_t c) {
  if (c == 'c' || c == 'C') return kBreakKey;
  // Ctrl-J is the fallback for Ctrl-Enter in every spelling, as LF is.
  if (c == 'j' || c == 'J') return key::kCtrlEnter;
  if (IsLetter(c)) return key::Ctrl(Upper(c));
  switch (c) {
    case '[':
    case '\\':
    case ']': return key::Ctrl(static_cast<char>(c));
    case '2':
    case '@': return key::Ctrl('2');
    case '6':
    case '^': return key::Ctrl('6');
    case '-':
    case '_': return key::Ctrl('-');
    default: return 0;
  }
}

// Characters (code points) with modifiers. For the CSI u forms the code
// point is the key's unshifted character (Ctrl-A is 97).
int CharWithModifiers(char32_t c, int mods) {
  switch (c) {
    case 0x1B: return KeyWithModifiers(key::kEsc, mods);
    case 0x0D: return KeyWithModifiers(key::kEnter, mods);
    case 0x09: return KeyWithModifiers(key::kTab, mods);
    case 0x08:
    case 0x7F: return KeyWithModifiers(key::kBackspace, mods);
    case ' ':
      // Shift-Space only with exactly Shift, Ctrl-Space only with exactly
      // Ctrl; Alt-Space is the fallback for Shift-Space.
      if (mods == kShift || mods == kAlt) return key::kShiftSpace;
      if (mods == kCtrl) return key::kCtrlSpace;
      return ' ';
    default: break;
  }
  // Alt over Ctrl over Shift when several are held.
  if (mods & kAlt) return AltChar(c);
  if (mods & kCtrl) return CtrlChar(c);
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return 0;  // controls are not text
  if ((mods & kShift) && c >= 'a' && c <= 'z') return Upper(c);
  return Cp437FromUnicode(c);
}

int FunctionKey(int n, int mods) {
  if (mods & kAlt) return key::AltF(n);
  if (mods & kCtrl) return key::CtrlF(n);
  if (mods & kShift) return key::ShiftF(n);
  return key::F(n);
}

}  // namespace

int CharKey(char32_t c, int mods) { return CharWithModifiers(c, mods); }

int ModsFromParam(long m) { return m >= 1 ? static_cast<int>((m - 1) & 7) : 0; }

int ModsFromConsole(int s) {
  int mods = 0;
  if (s & (1 | 16 | 32)) mods |= kShift;
  if (s & (4 | 64 | 128)) mods |= kCtrl;
  if (s & 8) mods |= kAlt;
  return mods;
}

int KeyWithModifiers(int plain, int mods) {
  const bool shift = mods & kShift;
  const bool ctrl = mods & kCtrl;
  if (plain >= 0 && plain < 0x100) return CharWithModifiers(static_cast<char32_t>(plain), mods);
  if (plain >= key::F(1) && plain <= key::F(12)) return FunctionKey(plain - key::F(0), mods);
  switch (plain) {
    // Shift codes only with exactly Shift, Ctrl-Esc only with exactly Ctrl;
    // exactly Alt is the fallback for the Ctrl key (Shift for keypad +/-).
    case key::kEsc:
      if (mods == kShift) return key::kShiftEsc;
      if (mods == kCtrl || mods == kAlt) return key::kCtrlEsc;
      return key::kEsc;
    case key::kEnter:  // also keypad Enter
      if (ctrl || mods == kAlt) return key::kCtrlEnter;
      if (mods == kShift) return key::kShiftEnter;
      return key::kEnter;
    case key::kBackspace:
      if (ctrl || mods == kAlt) return key::kCtrlBackspace;
      if (mods == kShift) return key::kShiftBackspace;
      return key::kBackspace;
    case key::kPadMinus:
      return mods == kShift || mods == kAlt ? key::kShiftPadMinus : key::kPadMinus;
    case key::kPadPlus: return mods == kShift || mods == kAlt ? key::kShiftPadPlus : key::kPadPlus;
    case key::kTab: return shift ? key::kShiftTab : key::kTab;
    case key::kHome: return ctrl ? key::kCtrlHome : key::kHome;
    case key::kEnd: return ctrl ? key::kCtrlEnd : key::kEnd;
    case key::kPgUp: return ctrl ? key::kCtrlPgUp : key::kPgUp;
    case key::kPgDn: return ctrl ? key::kCtrlPgDn : key::kPgDn;
    case key::kLeft: return ctrl ? key::kCtrlLeft : key::kLeft;
    case key::kRight: return ctrl ? key::kCtrlRight : key::kRight;
    case key::kPadStar:
    case key::kUp:
    case key::kDown:
    case key::kIns:
    case key::kDel:
    case key::kShiftTab: return plain;
    case kPrtScKey: return ctrl ? key::kCtrlPrtSc : 0;
    case kPauseKey: return ctrl ? kBreakKey : 0;  // Ctrl-Pause is Ctrl-Break
    default: return 0;
  }
}

int ControlByte(uint8_t byte, int mods, bool erase_is_ctrl_h) {
  switch (byte) {
    case 0x00:  // Ctrl-Space, also Ctrl-2 and Ctrl-@
      return mods ? CharWithModifiers(' ', mods) : key::kCtrlSpace;
    case 0x03: return kBreakKey;
    case 0x08:  // xterm, tmux and the console send it for Ctrl-Backspace
      if (erase_is_ctrl_h) return KeyWithModifiers(key::kBackspace, mods);
      return mods ? KeyWithModifiers(key::kBackspace, mods) : key::kCtrlBackspace;
    case 0x7F: return KeyWithModifiers(key::kBackspace, mods);
    case 0x09: return KeyWithModifiers(key::kTab, mods);
    case 0x0A: return key::kCtrlEnter;  // Ctrl-J; Windows Terminal's Ctrl-Enter
    case 0x0D: return KeyWithModifiers(key::kEnter, mods);
    case 0x1C: return key::Ctrl('\\');
    case 0x1D: return key::Ctrl(']');
    case 0x1E: return key::Ctrl('6');
    case 0x1F: return key::Ctrl('-');  // tmux and the console's Ctrl-minus
    default:
      if (byte >= 0x01 && byte <= 0x1A) return key::Ctrl(static_cast<char>('A' + byte - 1));
      return 0;
  }
}

int AltControlByte(uint8_t byte) {
  switch (byte) {
    case 0x0D:
    case 0x0A:  // Alt-Enter (8-bit meta), Alt with tmux's keypad Enter
      return KeyWithModifiers(key::kEnter, kAlt);
    case 0x7F:
    case 0x08:  // Alt-Backspace (08 where Backspace sends 08)
      return KeyWithModifiers(key::kBackspace, kAlt);
    case 0x09: return key::kShiftTab;  // the Linux console's back tab (terminfo)
    case 0x03: return kBreakKey;
    default:
      if (byte >= 0x01 && byte <= 0x1A) return key::Alt(static_cast<char>('A' + byte - 1));
      return 0;
  }
}

Spelled TildeKey(long n) {
  switch (n) {
    case 1:
    case 7: return {key::kHome};  // 1: tmux, Linux console; 7: rxvt
    case 2: return {key::kIns};
    case 3: return {key::kDel};
    case 4:
    case 8: return {key::kEnd};  // 4: tmux, Linux console; 8: rxvt
    case 5: return {key::kPgUp};
    case 6: return {key::kPgDn};
    case 11: return {key::F(1)};  // 11-14: PuTTY, old xterm
    case 12: return {key::F(2)};
    case 13: return {key::F(3)};  // also newer kitty
    case 14: return {key::F(4)};
    case 15: return {key::F(5)};
    case 17: return {key::F(6)};
    case 18: return {key::F(7)};
    case 19: return {key::F(8)};
    case 20: return {key::F(9)};
    case 21: return {key::F(10)};
    case 23: return {key::F(11)};  // Linux console: also Shift-F1
    case 24:
      return {key::F(12)};  // Linux console: also Shift-F2
    // F13-F20: the Linux console's (and rxvt's) Shift-F3 to Shift-F10.
    case 25: return {key::F(3), kShift};
    case 26: return {key::F(4), kShift};
    case 28: return {key::F(5), kShift};
    case 29: return {key::F(6), kShift};
    case 31: return {key::F(7), kShift};
    case 32: return {key::F(8), kShift};
    case 33: return {key::F(9), kShift};
    case 34: return {key::F(10), kShift};
    default: return {};
  }
}

Spelled CsiLetterKey(uint8_t f) {
  switch (f) {
    case 'A': return {key::kUp};
    case 'B': return {key::kDown};
    case 'C': return {key::kRight};
    case 'D': return {key::kLeft};
    case 'H': return {key::kHome};
    case 'F': return {key::kEnd};
    case 'P': return {key::F(1)};  // kitty F1-F4; xterm's CSI 1;<m>P
    case 'Q': return {key::F(2)};
    case 'R': return {key::F(3)};
    case 'S': return {key::F(4)};
    case 'Z': return {key::kShiftTab};
    // rxvt: Shift with the cursor keys.
    case 'a': return {key::kUp, kShift};
    case 'b': return {key::kDown, kShift};
    case 'c': return {key::kRight, kShift};
    case 'd': return {key::kLeft, kShift};
    default: return {};
  }
}

Spelled Ss3Key(uint8_t f, bool linux_console) {
  switch (f) {
    // Application cursor mode (DECCKM).
    case 'A': return {key::kUp};
    case 'B': return {key::kDown};
    case 'C': return {key::kRight};
    case 'D': return {key::kLeft};
    case 'H': return {key::kHome};
    case 'F': return {key::kEnd};
    // xterm F1-F4; on the Linux console Q R S are keypad / * -.
    case 'P': return {key::F(1)};
    case 'Q': return linux_console ? Spelled{'/'} : Spelled{key::F(2)};
    case 'R': return linux_console ? Spelled{key::kPadStar} : Spelled{key::F(3)};
    case 'S': return linux_console ? Spelled{key::kPadMinus} : Spelled{key::F(4)};
    // Application keypad mode (DECKPAM).
    case 'M': return {key::kEnter};
    case 'j': return {key::kPadStar};
    case 'k': return {key::kPadPlus};
    case 'm': return {key::kPadMinus};
    case 'l': return linux_console ? Spelled{key::kPadPlus} : Spelled{','};
    case 'n': return {'.'};
    case 'o': return {'/'};
    case 'X': return {'='};
    case 'I': return {key::kTab};
    case ' ': return {' '};
    // rxvt: Ctrl with the cursor keys.
    case 'a': return {key::kUp, kCtrl};
    case 'b': return {key::kDown, kCtrl};
    case 'c': return {key::kRight, kCtrl};
    case 'd': return {key::kLeft, kCtrl};
    default:
      if (f >= 'p' && f <= 'y') return {'0' + (f - 'p')};  // keypad digits
      return {};
  }
}

Spelled ConsoleFunctionKey(uint8_t f) {
  if (f >= 'A' && f <= 'E') return {key::F(f - 'A' + 1)};
  return {};
}

Spelled KittyFunctionalKey(long n) {
  switch (n) {
    case 57361: return {kPrtScKey};
    case 57362: return {kPauseKey};
    case 57409: return {'.'};
    case 57410: return {'/'};
    case 57411: return {key::kPadStar};
    case 57412: return {key::kPadMinus};
    case 57413: return {key::kPadPlus};
    case 57414: return {key::kEnter};  // keypad Enter
    case 57415: return {'='};
    case 57416: return {','};
    case 57417: return {key::kLeft};
    case 57418: return {key::kRight};
    case 57419: return {key::kUp};
    case 57420: return {key::kDown};
    case 57421: return {key::kPgUp};
    case 57422: return {key::kPgDn};
    case 57423: return {key::kHome};
    case 57424: return {key::kEnd};
    case 57425: return {key::kIns};
    case 57426: return {key::kDel};
    default:
      if (n >= 57399 && n <= 57408) return {static_cast<int>('0' + (n - 57399))};  // keypad digits
      return {};  // lock and modifier keys, media keys, F13 and up
  }
}

const Fallback kFallbacks[] = {
    {"Ctrl-J", "\n", key::kCtrlEnter},
    {"Alt-Esc (or Esc twice within the Esc timeout)", "\x1b\x1b", key::kCtrlEsc},
    {"Alt-Backspace", "\x1b\x7f", key::kCtrlBackspace},
    {"Alt-Space", "\x1b ", key::kShiftSpace},
    {"Alt-* or Alt with keypad *", "\x1b*", key::kPadStar},
    {"Alt with keypad +", "\x1b+", key::kShiftPadPlus},
    {"Alt with keypad + (application keypad)", "\x1b\x1bOk", key::kShiftPadPlus},
    {"Alt with keypad - (application keypad)", "\x1b\x1bOm", key::kShiftPadMinus},
    {"Alt-`", "\x1b`", key::kShiftEsc},
    {"Alt-'", "\x1b'", key::kShiftEnter},
    {"Alt-\\", "\x1b\\", key::kShiftBackspace},
    {"Alt-/", "\x1b/", key::kCtrlPrtSc},
};
const int kFallbackCount = static_cast<int>(sizeof kFallbacks / sizeof kFallbacks[0]);

}  // namespace tq::keyspell
