// The keyboard decoder: bytes read from the terminal in, key codes out.
//
// It folds every dialect the program meets into the codes of key_codes.h:
// legacy xterm/VT sequences in normal and application modes, tmux's
// spellings, the Linux console (with its modifier state read by the caller),
// xterm's modifyOtherKeys, the "CSI u" form and the kitty keyboard protocol.
// Typed text in the terminal's character set (UTF-8, or the single byte
// of a Latin set) becomes its code page 437 character; a character without
// one, or a byte that is no character of the set, gives no key. Replies the terminal may send (mode
// reports, device attributes, cursor reports, DCS and OSC strings, bracketed paste markers) are
// swallowed, those to the start-up questions noted in answers(), and anything unknown or malformed
// is dropped whole. SGR mouse reports become mouse codes (console.h MouseCode) when the mouse is
// on.
//
// The decoder is pure: it reads no clock and does no I/O. Every byte comes
// with the time it arrived from the terminal (terminal_reader.h stamps
// them), and the choice between a lone Esc and the start of a sequence, Esc
// Esc and two Escs, CR LF and Enter then Ctrl-J, is made on those stamps:
// keys that waited while the program was busy are decoded as they were
// typed. Ctrl-C in any spelling raises the break flag (RaiseBreak) as soon
// as its bytes are fed, and yields no key; the keys decoded before it and
// not yet taken are dropped.
//
// Keys a plain terminal cannot tell apart from others have fallbacks that
// reach the program everywhere: Alt stands in for the missing modifier
// (Alt-Esc is Ctrl-Esc, Alt-Backspace is Ctrl-Backspace, Alt-Space is
// Shift-Space, Alt with keypad + is Shift with keypad +, Alt-* is keypad *),
// Ctrl-J is Ctrl-Enter, and a few Alt punctuation keys give the rest (see
// kFallbacks in key_spellings.cpp). ESC CR is Esc and then Enter: a fast
// Esc, Enter sends the same bytes, and must never store what the user meant
// to undo.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "terminal/console.h"
#include "terminal/drivers/charset.h"
#include "terminal/drivers/terminal_modes.h"

namespace tq {

struct DecoderConfig {
  // TERM=linux: SS3 R/S/Q are keypad * - / and SS3 l is keypad +, not
  // F3/F4/F2 and keypad comma as in xterm.
  bool linux_console = false;
  // The terminal's erase character is Ctrl-H (stty erase ^H): it sends 08
  // for Backspace, so 08 is not Ctrl-Backspace and both 08 and 7F are
  // Backspace. Otherwise 7F is Backspace and 08 Ctrl-Backspace.
  bool erase_is_ctrl_h = false;
  // The set typed characters come in.
  Charset charset = Charset::kUtf8;
  // The mouse reports are switched on: clicks and wheel notches are kept.
  bool mouse = false;
};

class KeyDecoder {
 public:
  // A lone ESC followed by nothing for this long is the Esc key; ESC and a
  // key that arrives sooner are Alt with that key.
  static constexpr int kEscTimeoutMs = 50;
  // Longest control sequence kept; a longer one is discarded to its end.
  static constexpr int kMaxSequence = 64;
  // Bracketed paste ends by itself after this long without a byte, in case
  // the terminal never sends the closing marker.
  static constexpr int kPasteIdleMs = 1000;

  explicit KeyDecoder(DecoderConfig config = {});

  // Bytes that arrived from the terminal at at_ms (no earlier than the
  // bytes fed before). They are decoded at once: keys are queued for Next,
  // and Ctrl-C raises the break flag here. A pending Esc or character whose
  // time had run out when they came is decided first.
  void Feed(std::string_view bytes, int64_t at_ms);
  // The next key code (> 0), or 0 when no key is complete yet. A pending
  // lone Esc, or a partial UTF-8 character or string, is decided here once
  // now_ms has reached Deadline(): now_ms is a time up to which nothing
  // more has arrived than what was fed. *pasted: the key came inside a
  // bracketed paste.
  int Next(int64_t now_ms, bool* pasted = nullptr);
  // -1 when no decision waits on the clock, else the time at which Next
  // will decide the pending bytes. A started CSI or SS3 sequence waits for
  // its final byte without a time limit, so it has no deadline.
  int64_t Deadline() const;
  // True while bytes that begin a key wait for the rest or for the clock:
  // a lone Esc, a started sequence or string, part of a UTF-8 character.
  bool Pending() const { return state_ != State::kGround; }
  // The Linux console's modifier state (TIOCLINUX 6) for the bytes fed
  // next: bit 0 Shift, bit 2 Ctrl, bit 3 Alt. 0 everywhere else.
  void SetConsoleModifiers(int shift_state);
  // What the terminal has answered to the start-up questions so far.
  const TerminalAnswers& answers() const { return answers_; }

 private:
  enum class State : uint8_t {
    kGround,
    kEsc,         // ESC seen: Esc, Alt-key, or the start of a sequence
    kEscEsc,      // ESC ESC: Alt-Esc, or ESC and an Alt-modified sequence
    kEscString,   // ESC P or ESC ]: a DCS/OSC string, or Alt with P / ]
    kCsi,         // ESC [ and its parameter bytes so far
    kCsiBracket,  // ESC [ [: the Linux console's F1-F5, one letter follows
    kSs3,         // ESC O and its parameter bytes so far
    kString,      // inside a DCS or OSC string, up to ST or BEL
    kUtf8,        // the lead byte of a UTF-8 character and part of the rest
  };

  // One byte: hands it to the method of the state the decoder is in.
  void Step(uint8_t byte, int64_t at_ms, int mods);
  // The states. Those that return bool return false when they have ended
  // what was pending and the byte is to be read again in the state now set
  // (a control byte that cuts a sequence short counts on its own), true
  // when it has been used.
  void Ground(uint8_t byte, int64_t at_ms, int mods);
  bool Escape(uint8_t byte, int64_t at_ms);
  // What a byte after a lone ESC means (ESC CR aside).
  void AfterEsc(uint8_t byte, int64_t at_ms);
  bool EscapeEscape(uint8_t byte);
  void StringIntro();  // ESC P or ESC ] and a byte: a DCS or OSC string
  bool InString(uint8_t byte, int64_t at_ms, int mods);
  bool ConsoleFunctionKey(uint8_t byte);                   // the letter after ESC [ [
  bool InSequence(uint8_t byte, int64_t at_ms, int mods);  // CSI or SS3
  bool InUtf8(uint8_t byte);
  // A byte of 0x80 or more: the lead of a UTF-8 character, or one
  // character of a single-byte set.
  void HighByte(uint8_t byte, int mods, int64_t at_ms);
  void StartUtf8(uint8_t lead, int mods, int64_t at_ms);
  void EndCsi(uint8_t final_byte);
  // A reply (CSI with a < = > ? marker or an intermediate byte).
  void Reply(uint8_t final_byte);
  void StringReply();  // a DCS reply has ended (kept in seq_)
  void EndSs3(uint8_t final_byte);
  void EndUtf8();
  void EmitCharacter(char32_t cp, int mods);
  void Resolve();  // the pending decision once its deadline has passed
  void Emit(int code, bool text = false);
  void Reset();

  DecoderConfig config_;
  int console_mods_ = 0;  // key_spellings.h modifier bits
  struct Decoded {
    int code;
    bool pasted;
  };
  std::deque<Decoded> keys_;
  TerminalAnswers answers_;

  State state_ = State::kGround;
  int64_t started_ms_ = 0;    // arrival of the byte the pending state waits after
  int seq_mods_ = 0;          // modifiers of the byte that started the sequence
  bool alt_ = false;          // an ESC prefix (Alt) applies to what follows
  bool discarding_ = false;   // an overlong sequence is being dropped
  int mouse_bytes_left_ = 0;  // raw bytes of an old-style mouse report to drop
  std::string seq_;           // parameter and intermediate bytes of CSI / SS3
  uint8_t string_intro_ = 0;
  bool string_esc_ = false;  // ESC seen inside a string (ST may follow)
  int string_length_ = 0;
  char32_t utf8_cp_ = 0;
  int utf8_need_ = 0;  // continuation bytes of the character
  int utf8_left_ = 0;  // of which still to come
  uint8_t utf8_lead_ = 0;
  int utf8_mods_ = 0;

  bool last_was_cr_ = false;  // for a CR LF pair, which is one Enter
  int64_t last_cr_ms_ = 0;
  bool in_paste_ = false;
  int64_t paste_last_ms_ = 0;
};

// True for every code the decoder can yield (the key code table).
bool IsKeyCode(int code);

}  // namespace tq
