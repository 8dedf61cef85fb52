/*
 * Builds the emulated terminal and translates the harness's keys into libvterm's key codes.
 */
#include "tests/program/emulator.h"

namespace tq::e2e::harness {

// The callback keeps the raw reply pointer and appends to it, so the string must outlive the
// terminal.
std::unique_ptr<Terminal> MakeTerminal(int rows, int cols, std::string* reply) {
  return std::make_unique<Terminal>(rows, cols,
                                    [reply](const char* s, size_t len) { reply->append(s, len); });
}

VTermKey ToVTermKey(Key key) {
  switch (key) {
    case Key::kEnter: return VTERM_KEY_ENTER;
    case Key::kTab: return VTERM_KEY_TAB;
    case Key::kBackspace: return VTERM_KEY_BACKSPACE;
    case Key::kEsc: return VTERM_KEY_ESCAPE;
    case Key::kUp: return VTERM_KEY_UP;
    case Key::kDown: return VTERM_KEY_DOWN;
    case Key::kLeft: return VTERM_KEY_LEFT;
    case Key::kRight: return VTERM_KEY_RIGHT;
    case Key::kInsert: return VTERM_KEY_INS;
    case Key::kDelete: return VTERM_KEY_DEL;
    case Key::kHome: return VTERM_KEY_HOME;
    case Key::kEnd: return VTERM_KEY_END;
    case Key::kPageUp: return VTERM_KEY_PAGEUP;
    case Key::kPageDown: return VTERM_KEY_PAGEDOWN;
    case Key::kKpMultiply: return VTERM_KEY_KP_MULT;
    case Key::kKpPlus: return VTERM_KEY_KP_PLUS;
    case Key::kKpComma: return VTERM_KEY_KP_COMMA;
    case Key::kKpMinus: return VTERM_KEY_KP_MINUS;
    case Key::kKpPeriod: return VTERM_KEY_KP_PERIOD;
    case Key::kKpDivide: return VTERM_KEY_KP_DIVIDE;
    case Key::kKpEnter: return VTERM_KEY_KP_ENTER;
    default: break;
  }
  const int k = static_cast<int>(key);
  // Relies on kF1 to kF12 being consecutive: for kF3 the offset is 2, giving
  // VTERM_KEY_FUNCTION(3).
  if (key >= Key::kF1 && key <= Key::kF12)
    return static_cast<VTermKey>(VTERM_KEY_FUNCTION(1 + k - static_cast<int>(Key::kF1)));
  // Whatever was not matched above is taken as a keypad digit, counted from kKp0: an offset of 5
  // gives VTERM_KEY_KP_0 + 5, the keypad 5. Another key needs its own case in the switch.
  return static_cast<VTermKey>(VTERM_KEY_KP_0 + (k - static_cast<int>(Key::kKp0)));
}

}  // namespace tq::e2e::harness
