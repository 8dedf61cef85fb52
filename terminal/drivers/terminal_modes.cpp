#include "terminal/drivers/terminal_modes.h"

namespace tq {
namespace {

// A DECRQM answer that names the mode as known (set, reset or permanent).
bool Known(int answer) { return answer >= 1 && answer <= 4; }

}  // namespace

void TerminalAnswers::SetMode(long mode, long value) {
  const int v = value >= 0 && value <= 4 ? static_cast<int>(value) : 0;
  switch (mode) {
    case kModeMetaSendsEscape: meta_sends_escape = v; break;
    case kModeBracketedPaste: bracketed_paste = v; break;
    case kModeSynchronizedOutput: synchronized_output = v; break;
    case kModeSgrMouse: sgr_mouse = v; break;
    case kModeCursorBlink: cursor_blink = v; break;
    default: break;
  }
}

std::string TerminalQueries(bool mouse) {
  std::string s = "\x1b[?u";  // ask for the kitty keyboard flags
  for (int mode :
       {kModeSynchronizedOutput, kModeMetaSendsEscape, kModeBracketedPaste, kModeCursorBlink}) {
    s += "\x1b[?" + std::to_string(mode) + "$p";  // ask whether the mode is set
  }
  if (mouse) s += "\x1b[?" + std::to_string(kModeSgrMouse) + "$p";  // and the SGR mouse
  s += "\x1bP$q q\x1b\\";                                           // DECRQSS: the cursor style
  s += "\x1b[c";  // primary device attributes: every terminal answers it
  return s;
}

TerminalModes ChooseModes(const TerminalAnswers& a, bool linux_console, bool mouse) {
  TerminalModes m;
  if (linux_console) return m;
  m.keypad = true;
  // Widely known, also where DECRQM goes unanswered (tmux): only a
  // terminal that says it lacks the mode goes without.
  m.bracketed_paste = a.bracketed_paste != 0;
  m.mouse = mouse && a.sgr_mouse != 0;
  m.cursor_blink = a.cursor_blink;
  m.cursor_style = a.cursor_style;
  if (!a.device_attributes) return m;
  m.kitty_keyboard = a.kitty_keyboard;
  // kitty reads modifyOtherKeys as a fault; every other terminal that has
  // extended keys (xterm, tmux with extended-keys) takes it.
  m.modify_other_keys = !a.kitty_keyboard;
  // Only xterm has it, and it answers for it.
  m.meta_sends_escape = Known(a.meta_sends_escape);
  m.synchronized_output = Known(a.synchronized_output);
  return m;
}

TerminalModes ModesWithout(const TerminalModes& a, const TerminalModes& b) {
  TerminalModes m;
  m.kitty_keyboard = a.kitty_keyboard && !b.kitty_keyboard;
  m.modify_other_keys = a.modify_other_keys && !b.modify_other_keys;
  m.meta_sends_escape = a.meta_sends_escape && !b.meta_sends_escape;
  m.keypad = a.keypad && !b.keypad;
  m.bracketed_paste = a.bracketed_paste && !b.bracketed_paste;
  m.synchronized_output = a.synchronized_output && !b.synchronized_output;
  m.mouse = a.mouse && !b.mouse;
  m.cursor_blink = a.cursor_blink;
  m.cursor_style = a.cursor_style;
  return m;
}

std::string ModesOn(const TerminalModes& m) {
  std::string s;
  if (m.meta_sends_escape) s += "\x1b[?1036s\x1b[?1036h";  // save, then Alt sends ESC
  if (m.modify_other_keys) s += "\x1b[>4;2m";              // tmux: extended keys
  if (m.keypad) s += "\x1b=";                              // keypad keys of their own
  if (m.bracketed_paste) s += "\x1b[?2004h";               // pasted text is text
  if (m.kitty_keyboard) s += "\x1b[>1u";       // push flags 1, disambiguate escape codes
  if (m.mouse) s += "\x1b[?1000h\x1b[?1006h";  // clicks and the wheel, SGR form
  return s;
}

std::string ModesOff(const TerminalModes& m) {
  std::string s;
  if (m.mouse) s += "\x1b[?1006l\x1b[?1000l";   // no SGR form, no clicks
  if (m.kitty_keyboard) s += "\x1b[<u";         // pop our flags
  if (m.bracketed_paste) s += "\x1b[?2004l";    // pasted text unmarked
  if (m.keypad) s += "\x1b>";                   // the keypad sends digits again
  if (m.modify_other_keys) s += "\x1b[>4m";     // back to the resource value
  if (m.meta_sends_escape) s += "\x1b[?1036r";  // as it was saved
  return s;
}

std::string CursorStyleBack(const TerminalModes& m) {
  // DECSCUSR: the style reported (0-6), or the terminal's default.
  const int style = m.cursor_style >= 0 && m.cursor_style <= 6 ? m.cursor_style : 0;
  std::string s = "\x1b[" + std::to_string(style) + " q";
  if (m.cursor_blink == 1) s += "\x1b[?12h";  // the cursor blinks
  if (m.cursor_blink == 2) s += "\x1b[?12l";  // the cursor is steady
  return s;
}

}  // namespace tq
