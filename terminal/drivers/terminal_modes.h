// Which of the terminal's optional modes the program switches on, decided
// from what the terminal answers at start: the kitty keyboard protocol
// where it answers the kitty query, xterm's modifyOtherKeys elsewhere;
// metaSendsEscape only where the terminal reports it knows the mode;
// bracketed paste and the mouse reports unless it reports it lacks them;
// synchronized output where it has it. Nothing here is sent to the Linux
// console, which needs none of it (its modifiers are read with each key).
#pragma once

#include <string>

namespace tq {

// The mode numbers asked about with DECRQM (CSI ? mode $ p).
inline constexpr int kModeMetaSendsEscape = 1036;
inline constexpr int kModeBracketedPaste = 2004;
inline constexpr int kModeSynchronizedOutput = 2026;
inline constexpr int kModeSgrMouse = 1006;
inline constexpr int kModeCursorBlink = 12;  // xterm: the cursor blinks

// What the terminal answered; filled by the key decoder from the replies
// it swallows.
struct TerminalAnswers {
  bool device_attributes = false;  // the primary device attributes: all answers are in
  bool kitty_keyboard = false;     // CSI ? flags u
  // DECRQM answers: -1 none, 0 unknown mode, 1 set, 2 reset, 3 / 4 permanent.
  int meta_sends_escape = -1;
  int bracketed_paste = -1;
  int synchronized_output = -1;
  int sgr_mouse = -1;
  int cursor_blink = -1;
  // DECRQSS answer: the cursor style (DECSCUSR's Ps), -1 none.
  int cursor_style = -1;
  // Records a DECRQM answer for the modes above.
  void SetMode(long mode, long value);
};

struct TerminalModes {
  bool kitty_keyboard = false;
  bool modify_other_keys = false;
  bool meta_sends_escape = false;
  bool keypad = false;  // application keypad
  bool bracketed_paste = false;
  bool synchronized_output = false;
  bool mouse = false;  // SGR reports of clicks and the wheel
  // The cursor's blinking as the terminal reported it at start (1 set,
  // 2 reset, else unknown): the cursor style reset at the end (CSI 0 SP q)
  // makes xterm's cursor blink, so that is undone where it did not.
  int cursor_blink = -1;
  // The cursor style as the terminal reported it at start (DECSCUSR's Ps,
  // -1 unknown), given back at the end instead of the default style.
  int cursor_style = -1;
};

// The questions, written right after the alternate screen is entered; the
// device attributes request comes last, so its answer closes the others.
// `mouse`: whether to ask about the mouse reports too.
std::string TerminalQueries(bool mouse);
// How long the answers are waited for before deciding without them.
inline constexpr int kAnswerWaitMs = 100;

// Without the device attributes (the answers are not all in) only the
// modes every terminal takes without harm: a slow terminal that answers
// later gets the rest then.
TerminalModes ChooseModes(const TerminalAnswers& answers, bool linux_console, bool mouse);
// The modes of `a` that `b` has not.
TerminalModes ModesWithout(const TerminalModes& a, const TerminalModes& b);

// The bytes that switch the modes on, and those that switch them off again
// (written before the alternate screen is left); the kitty flags are
// pushed on the alternate screen's own stack and popped from it.
std::string ModesOn(const TerminalModes& modes);
std::string ModesOff(const TerminalModes& modes);
// The cursor's style as it was at start: the style the terminal reported,
// else its default style (CSI 0 SP q); then its blinking where the terminal
// reported it (the default style makes xterm's cursor blink).
std::string CursorStyleBack(const TerminalModes& modes);

// Wraps a batch of output so that a terminal with synchronized output
// shows it at once.
inline constexpr char kBeginSynchronized[] = "\x1b[?2026h";
inline constexpr char kEndSynchronized[] = "\x1b[?2026l";

}  // namespace tq
