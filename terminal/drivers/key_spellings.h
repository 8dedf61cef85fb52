// What each terminal dialect's key spellings mean: the tables behind the
// key decoder, and the rules that turn a key plus its modifiers into one
// code of key_codes.h. The decoder (key_decoder.cpp) only splits the byte
// stream into sequences; everything about which key a sequence is lives here.
//
// A "plain" key is a code of key_codes.h without modifiers: 0x20-0x7E and
// other Unicode code points for character keys, key::kEnter etc. for
// special keys, key::F(n) for function keys, and kPrtScKey / kPauseKey for
// the two keys that have no plain code.
#pragma once

#include <cstdint>

namespace tq::keyspell {

// Modifier bits, the same as xterm's and kitty's modifier parameter minus 1.
inline constexpr int kShift = 1;
inline constexpr int kAlt = 2;
inline constexpr int kCtrl = 4;

// Results that are not key codes.
inline constexpr int kBreakKey = -1;  // Ctrl-C, Ctrl-Break: raise the break flag
// Plain keys without a code of their own.
inline constexpr int kPrtScKey = -2;
inline constexpr int kPauseKey = -3;

// The modifier parameter <m> of xterm, tmux and kitty (1 + bits). Kitty's
// Super, Hyper, Meta, Caps Lock and Num Lock bits are dropped.
int ModsFromParam(long m);
// The Linux console's TIOCLINUX shift state: bit 0 Shift, 2 Ctrl, 3 Alt
// (4-5 and 6-7 are the left/right Shift and Ctrl of some keymaps).
int ModsFromConsole(int shift_state);

// A plain key (a character 0x00-0xFF, a special key or a function key)
// with modifiers: the code the program sees, kBreakKey, or 0 when the
// combination has no code.
int KeyWithModifiers(int plain, int mods);
// A character key given as a Unicode code point (the CSI u forms: the key's
// unshifted character, so Ctrl-A is 97), with modifiers.
int CharKey(char32_t c, int mods);

// A C0 control byte or DEL (not ESC) as legacy terminals send it, with the
// Linux console's modifiers (0 elsewhere).
int ControlByte(uint8_t byte, int mods, bool erase_is_ctrl_h);

// ESC and then this control byte within the Esc timeout (Alt with the key).
int AltControlByte(uint8_t byte);

struct Spelled {
  int plain = 0;  // 0: unknown spelling
  int mods = 0;   // modifiers the spelling itself implies
};

// CSI <n> ~ (and rxvt's CSI <n> ^ / @, which the caller gives Ctrl to).
Spelled TildeKey(long n);
// CSI [<params>] <letter>: cursor keys, Home/End, F1-F4, back tab.
Spelled CsiLetterKey(uint8_t final_byte);
// SS3 <letter>: application cursor and keypad keys, F1-F4.
Spelled Ss3Key(uint8_t final_byte, bool linux_console);
// The Linux console's F1-F5: CSI [ A .. CSI [ E.
Spelled ConsoleFunctionKey(uint8_t final_byte);
// Kitty's numbers for keys without a character (Unicode private use area).
Spelled KittyFunctionalKey(long number);
inline constexpr long kKittyFirstFunctional = 57344;
inline constexpr long kKittyLastFunctional = 63743;

// One fallback: a key that reaches the program from any terminal standing
// in for one that a plain terminal cannot send apart from others.
struct Fallback {
  const char* typed;  // how the user types it
  const char* bytes;  // what a plain xterm, tmux or the Linux console sends
  int code;           // the key it gives
};
extern const Fallback kFallbacks[];
extern const int kFallbackCount;

}  // namespace tq::keyspell
