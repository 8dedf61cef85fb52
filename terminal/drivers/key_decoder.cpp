#include "terminal/drivers/key_decoder.h"

#include <algorithm>
#include <array>

#include "terminal/break_flag.h"
#include "terminal/drivers/key_spellings.h"
#include "terminal/key_codes.h"

namespace tq {
namespace {

using keyspell::kAlt;
using keyspell::kCtrl;
using keyspell::kShift;

constexpr uint8_t kEscByte = 0x1B;
constexpr uint8_t kCan = 0x18;  // CAN and SUB cancel a sequence
constexpr uint8_t kSub = 0x1A;
constexpr int kMaxString = 512;        // a DCS/OSC reply is far shorter
constexpr size_t kMaxKeptString = 16;  // of a DCS, enough for the replies read

// The numeric parameters of a CSI or SS3 sequence: "1;5", "97;3:1",
// "27;2;13". Each parameter keeps its first two colon-separated parts;
// an empty one is -1.
struct Params {
  static constexpr int kMax = 8;
  std::array<long, kMax> value{};
  std::array<long, kMax> sub{};  // the second part (kitty's event type)
  int count = 0;
  char marker = 0;             // < = > ? before the parameters: a reply
  bool intermediates = false;  // bytes 0x20-0x2F before the final byte
  bool ok = true;

  long At(int i, long missing) const { return i < count && value[i] >= 0 ? value[i] : missing; }
};

Params ParseParams(const std::string& bytes) {
  Params p;
  size_t i = 0;
  if (!bytes.empty() && bytes[0] >= 0x3C && bytes[0] <= 0x3F) p.marker = bytes[i++];
  long* field = nullptr;
  int part = 0;
  auto start_param = [&] {
    if (p.count == Params::kMax) {
      p.ok = false;
      return;
    }
    p.value[p.count] = -1;
    p.sub[p.count] = -1;
    field = &p.value[p.count];
    ++p.count;
    part = 0;
  };
  if (i < bytes.size()) start_param();
  for (; i < bytes.size() && p.ok; ++i) {
    const char c = bytes[i];
    if (c >= '0' && c <= '9') {
      if (p.intermediates) p.ok = false;
      if (field != nullptr) {
        if (*field < 0) *field = 0;
        if (*field < 100000000) *field = *field * 10 + (c - '0');  // saturates
      }
    } else if (c == ';') {
      if (p.intermediates) p.ok = false;
      start_param();
    } else if (c == ':') {
      ++part;
      field = part == 1 ? &p.sub[p.count - 1] : nullptr;
    } else if (c >= 0x20 && c <= 0x2F) {
      p.intermediates = true;
    } else {
      p.ok = false;  // a marker in the middle
    }
  }
  return p;
}

}  // namespace

KeyDecoder::KeyDecoder(DecoderConfig config) : config_(config) {}

void KeyDecoder::SetConsoleModifiers(int shift_state) {
  console_mods_ = keyspell::ModsFromConsole(shift_state);
}

void KeyDecoder::Feed(std::string_view bytes, int64_t at_ms) {
  for (const char c : bytes) Step(static_cast<uint8_t>(c), at_ms, console_mods_);
}

int KeyDecoder::Next(int64_t now_ms, bool* pasted) {
  if (keys_.empty()) {
    const int64_t deadline = Deadline();
    if (deadline >= 0 && now_ms >= deadline) Resolve();
  }
  if (keys_.empty()) return 0;
  const Decoded key = keys_.front();
  keys_.pop_front();
  if (pasted) *pasted = key.pasted;
  return key.code;
}

int64_t KeyDecoder::Deadline() const {
  switch (state_) {
    case State::kEsc:
    case State::kEscEsc:
    case State::kEscString:
    case State::kString:
    case State::kUtf8: return started_ms_ + kEscTimeoutMs;
    default: return -1;
  }
}

void KeyDecoder::Reset() {
  state_ = State::kGround;
  alt_ = false;
  discarding_ = false;
  seq_.clear();
}

void KeyDecoder::Emit(int code, bool text) {
  if (code == 0) return;
  if (code == keyspell::kBreakKey) {
    if (!in_paste_) {
      // The keys typed before it were meant for the screen the break
      // interrupts, not for the stop box it brings: they go, as the
      // type-ahead went with Ctrl-Break.
      keys_.clear();
      RaiseBreak();
    }
    return;
  }
  // Pasted text is typed text: only characters, Enter and Tab get through.
  if (in_paste_ && !text && !(code >= 0x20 && code <= 0xFF) && code != key::kEnter &&
      code != key::kTab)
    return;
  keys_.push_back({code, in_paste_});
}

void KeyDecoder::Resolve() {
  switch (state_) {
    case State::kEsc:  // nothing followed: the Esc key
      Emit(keyspell::KeyWithModifiers(key::kEsc, seq_mods_));
      break;
    case State::kEscEsc:  // Alt-Esc
      Emit(keyspell::KeyWithModifiers(key::kEsc, kAlt));
      break;
    case State::kEscString:  // ESC P or ESC ] and nothing more: Alt with the key
      Emit(keyspell::CharKey(string_intro_ == 'P' ? 'p' : string_intro_, kAlt));
      break;
    default:  // an unfinished string or UTF-8 character is dropped
      break;
  }
  Reset();
}

void KeyDecoder::Step(uint8_t b, int64_t at, int mods) {
  if (mouse_bytes_left_ > 0) {  // the raw bytes of an old-style mouse report
    --mouse_bytes_left_;
    return;
  }
  if (in_paste_ && at - paste_last_ms_ > kPasteIdleMs) in_paste_ = false;
  paste_last_ms_ = at;
  const bool after_cr = last_was_cr_;
  last_was_cr_ = false;
  // A decision that waits on the clock is taken by the time this byte came.
  const int64_t deadline = Deadline();
  if (deadline >= 0 && at >= deadline) Resolve();

  // Each pass consumes the byte, or ends a sequence and hands the byte on
  // to a state that consumes it (at most three passes).
  for (bool consumed = false; !consumed;) {
    switch (state_) {
      case State::kGround:
        if (b == 0x0A && after_cr && at - last_cr_ms_ < kEscTimeoutMs) return;  // CR LF
        Ground(b, at, mods);
        return;
      case State::kEsc: consumed = Escape(b, at); break;
      case State::kEscEsc: consumed = EscapeEscape(b); break;
      case State::kEscString:
        StringIntro();  // the byte is the string's first
        break;
      case State::kString: consumed = InString(b, at, mods); break;
      case State::kCsiBracket: consumed = ConsoleFunctionKey(b); break;
      case State::kCsi:
      case State::kSs3: consumed = InSequence(b, at, mods); break;
      case State::kUtf8: consumed = InUtf8(b); break;
    }
  }
}

bool KeyDecoder::Escape(uint8_t b, int64_t at) {
  if (b == 0x0D) {
    // ESC CR is what Esc and then Enter typed quickly send too, so it
    // is read as those two keys, never as a key that stores the form.
    Emit(keyspell::KeyWithModifiers(key::kEsc, seq_mods_));
    Reset();
    return false;
  }
  AfterEsc(b, at);
  return true;
}

bool KeyDecoder::EscapeEscape(uint8_t b) {
  if (b == '[' || b == 'O') {  // Alt with a cursor or function key
    alt_ = true;
    state_ = b == '[' ? State::kCsi : State::kSs3;
    seq_.clear();
    return true;
  }
  Emit(keyspell::KeyWithModifiers(key::kEsc, kAlt));
  Reset();
  return false;
}

void KeyDecoder::StringIntro() {
  state_ = State::kString;
  string_esc_ = false;
  seq_.clear();
}

bool KeyDecoder::InString(uint8_t b, int64_t at, int mods) {
  started_ms_ = at;
  if (string_esc_) {
    string_esc_ = false;
    if (b == '\\') {  // ST
      if (string_intro_ == 'P') StringReply();
      Reset();
      return true;
    }
    // ESC and something else: the string was cut short, a new
    // sequence starts at that ESC.
    Reset();
    state_ = State::kEsc;
    seq_mods_ = mods;
    return false;
  }
  if (b == 0x07 || b == kCan || b == kSub) {  // BEL ends an OSC; CAN, SUB cancel
    Reset();
    return true;
  }
  if (b == kEscByte) {
    string_esc_ = true;
    return true;
  }
  if (++string_length_ > kMaxString) {  // not a reply: read it as keys
    Reset();
    return false;
  }
  if (seq_.size() < kMaxKeptString) seq_.push_back(static_cast<char>(b));
  return true;
}

void KeyDecoder::StringReply() {
  // DECRQSS about the cursor style: DCS 1 $ r Ps SP q ST (valid; 0 $ r
  // says the question was not understood).
  const std::string_view s = seq_;
  if (!s.starts_with("1$r") || !s.ends_with(" q")) return;
  const std::string_view digits = s.substr(3, s.size() - 5);
  if (digits.empty() || digits.size() > 2) return;
  int style = 0;
  for (const char d : digits) {
    if (d < '0' || d > '9') return;
    style = style * 10 + (d - '0');
  }
  answers_.cursor_style = style;
}

bool KeyDecoder::ConsoleFunctionKey(uint8_t b) {
  if (b >= 0x40 && b <= 0x7E) {
    const keyspell::Spelled k = keyspell::ConsoleFunctionKey(b);
    if (k.plain != 0) Emit(keyspell::KeyWithModifiers(k.plain, seq_mods_ | (alt_ ? kAlt : 0)));
    Reset();
    return true;
  }
  state_ = State::kCsi;  // not the console's: drop it to its end
  discarding_ = true;
  return false;
}

bool KeyDecoder::InSequence(uint8_t b, int64_t at, int mods) {
  const bool csi = state_ == State::kCsi;
  if (csi && seq_.empty() && !discarding_ && b == '[') {
    state_ = State::kCsiBracket;
    return true;
  }
  const bool param = csi ? (b >= 0x20 && b <= 0x3F) : ((b >= '0' && b <= '9') || b == ';');
  const bool final_byte = csi ? (b >= 0x40 && b <= 0x7E) : (b >= 0x20 && b <= 0x7E);
  if (param) {
    if (!discarding_) {
      seq_ += static_cast<char>(b);
      if (static_cast<int>(seq_.size()) > kMaxSequence) {
        discarding_ = true;
        seq_.clear();
      }
    }
    return true;
  }
  if (final_byte) {
    // CSI M with no parameters is an old-style (X10) mouse report left
    // on by an earlier program: three raw bytes follow, none a key.
    const bool mouse = csi && b == 'M' && seq_.empty() && !discarding_;
    if (!discarding_ && !mouse) {
      if (csi) EndCsi(b);
      else EndSs3(b);
    }
    Reset();
    if (mouse) mouse_bytes_left_ = 3;
    return true;
  }
  if (b == 0x7F) return true;  // DEL is ignored inside a sequence
  // ESC starts a new sequence; CAN and SUB cancel; any other control or
  // non-ASCII byte cuts the sequence short and counts on its own.
  Reset();
  if (b == kEscByte) {
    state_ = State::kEsc;
    started_ms_ = at;
    seq_mods_ = mods;
    return true;
  }
  return b == kCan || b == kSub;
}

bool KeyDecoder::InUtf8(uint8_t b) {
  const bool cont = (b & 0xC0) == 0x80;
  // The second byte of E0, ED, F0 and F4 has a narrower range
  // (no overlong forms, no surrogates, nothing above U+10FFFF).
  bool ok = cont;
  if (ok && utf8_left_ == utf8_need_) {
    if (utf8_lead_ == 0xE0) ok = b >= 0xA0;
    else if (utf8_lead_ == 0xED) ok = b <= 0x9F;
    else if (utf8_lead_ == 0xF0) ok = b >= 0x90;
    else if (utf8_lead_ == 0xF4) ok = b <= 0x8F;
  }
  if (!ok) {
    Reset();  // the partial character is dropped
    return cont;
  }
  utf8_cp_ = (utf8_cp_ << 6) | (b & 0x3F);
  if (--utf8_left_ == 0) {
    EndUtf8();
    Reset();
  }
  return true;
}

void KeyDecoder::Ground(uint8_t b, int64_t at, int mods) {
  if (b == kEscByte) {
    state_ = State::kEsc;
    started_ms_ = at;
    seq_mods_ = mods;
    alt_ = false;
    return;
  }
  if (b == 0x0D) {
    last_was_cr_ = true;
    last_cr_ms_ = at;
  }
  if (b < 0x20 || b == 0x7F) {
    if (in_paste_) {  // pasted line ends are Enter; other controls are dropped
      if (b == 0x0D || b == 0x0A) Emit(key::kEnter, true);
      if (b == 0x09) Emit(key::kTab, true);
      return;
    }
    // The console's keypad Enter is CR and its Ctrl-J an LF typed with Ctrl
    // held; an LF without Ctrl there (tmux's keypad Enter when the program
    // runs with TERM=linux inside it) is Enter, never the Ctrl-Enter fallback.
    if (b == 0x0A && config_.linux_console && !(mods & keyspell::kCtrl)) {
      Emit(key::kEnter);
      return;
    }
    Emit(keyspell::ControlByte(b, mods, config_.erase_is_ctrl_h));
    return;
  }
  if (b < 0x80) {
    // The console's Shift and Ctrl matter only for Space among the
    // characters (Shift-Space); other characters come already shifted.
    Emit(b == ' ' && mods ? keyspell::CharKey(' ', mods) : b, true);
    return;
  }
  HighByte(b, 0, at);
}

void KeyDecoder::HighByte(uint8_t b, int mods, int64_t at) {
  if (config_.charset == Charset::kUtf8) {
    StartUtf8(b, mods, at);
    return;
  }
  if (const char32_t cp = CharsetByteToUnicode(b, config_.charset); cp != 0)
    EmitCharacter(cp, mods);
}

void KeyDecoder::StartUtf8(uint8_t lead, int mods, int64_t at) {
  int left = 0;
  if (lead >= 0xC2 && lead <= 0xDF) left = 1;
  else if (lead >= 0xE0 && lead <= 0xEF) left = 2;
  else if (lead >= 0xF0 && lead <= 0xF4) left = 3;
  else return;  // a stray continuation byte or an invalid lead: dropped
  state_ = State::kUtf8;
  started_ms_ = at;  // the rest of the character comes with its lead byte
  utf8_lead_ = lead;
  utf8_need_ = left;
  utf8_left_ = left;
  utf8_cp_ = lead & (left == 1 ? 0x1F : left == 2 ? 0x0F : 0x07);
  utf8_mods_ = mods;
}

void KeyDecoder::EndUtf8() { EmitCharacter(utf8_cp_, utf8_mods_); }

void KeyDecoder::EmitCharacter(char32_t cp, int mods) {
  if (cp >= 0x80 && cp <= 0x9F) {
    // A C1 control (UTF-8 only; the Latin sets type nothing for these
    // bytes): xterm without metaSendsEscape sends Alt with a control key as
    // that key plus 0x80 (Alt-Enter U+008D, Alt-Esc U+009B).
    const uint8_t control = static_cast<uint8_t>(cp - 0x80);
    if (control == kEscByte) Emit(keyspell::KeyWithModifiers(key::kEsc, kAlt));
    else if (mods == 0) Emit(keyspell::AltControlByte(control));
    return;
  }
  Emit(keyspell::CharKey(cp, mods), mods == 0);
}

void KeyDecoder::AfterEsc(uint8_t b, int64_t at) {
  switch (b) {
    case '[':
      state_ = State::kCsi;
      seq_.clear();
      return;
    case 'O':
      state_ = State::kSs3;
      seq_.clear();
      return;
    case 'P':  // DCS
    case ']':  // OSC
      state_ = State::kEscString;
      string_intro_ = b;
      string_length_ = 0;
      started_ms_ = at;
      return;
    case kEscByte:
      state_ = State::kEscEsc;
      started_ms_ = at;
      return;
    default: break;
  }
  Reset();
  if (b >= 0x80) {  // Alt with a non-ASCII character: no code
    HighByte(b, kAlt, at);
    return;
  }
  if (b < 0x20 || b == 0x7F) {
    Emit(keyspell::AltControlByte(b));
    return;
  }
  Emit(keyspell::CharKey(b, kAlt));
}

void KeyDecoder::EndCsi(uint8_t f) {
  // The primary device attributes: xterm's list is longer than Params holds.
  if (f == 'c' && seq_.starts_with('?')) {
    answers_.device_attributes = true;
    return;
  }
  const Params p = ParseParams(seq_);
  if (!p.ok) return;
  if (p.marker != 0 || p.intermediates) {  // replies: ?u, ?c, >4;2m, ?2004;2$y, ?6R, <0;1;1M
    Reply(f);
    return;
  }
  const int extra = seq_mods_ | (alt_ ? kAlt : 0);

  if (f == '~' || f == '^' || f == '@') {
    const long n = p.At(0, -1);
    if (f == '~' && n == 27) {  // xterm modifyOtherKeys: CSI 27 ; m ; code ~
      const long code = p.At(2, -1);
      if (code < 0 || code > 0x10FFFF) return;
      Emit(keyspell::CharKey(static_cast<char32_t>(code),
                             keyspell::ModsFromParam(p.At(1, 1)) | extra));
      return;
    }
    if (f == '~' && n == 200) {
      in_paste_ = true;
      return;
    }
    if (f == '~' && n == 201) {
      in_paste_ = false;
      return;
    }
    keyspell::Spelled k = keyspell::TildeKey(n);
    if (k.plain == 0) return;
    int mods = k.mods | keyspell::ModsFromParam(p.At(1, 1)) | extra;
    if (f == '^') mods |= kCtrl;           // rxvt
    if (f == '@') mods |= kCtrl | kShift;  // rxvt
    // The Linux console sends Shift-F1 and Shift-F2 as F11 and F12.
    if (config_.linux_console && p.count < 2 && (seq_mods_ & kShift) && (n == 23 || n == 24))
      k.plain = key::F(n - 22);
    Emit(keyspell::KeyWithModifiers(k.plain, mods));
    return;
  }

  if (f == 'u') {  // CSI u and kitty: CSI code[:alternates] ; mods[:event] ; text u
    const long code = p.At(0, -1);
    if (code < 0) return;
    if (p.count >= 2 && p.sub[1] == 3) return;  // a key release
    const int mods = keyspell::ModsFromParam(p.At(1, 1)) | extra;
    if (code >= keyspell::kKittyFirstFunctional && code <= keyspell::kKittyLastFunctional) {
      const keyspell::Spelled k = keyspell::KittyFunctionalKey(code);
      if (k.plain != 0) Emit(keyspell::KeyWithModifiers(k.plain, k.mods | mods));
      return;
    }
    if (code > 0x10FFFF) return;  // e.g. tmux's internal numbers
    Emit(keyspell::CharKey(static_cast<char32_t>(code), mods));
    return;
  }

  if (f == 'R') {
    // F3 from kitty (CSI R) or modified (CSI 1;<m>R, m > 1); any other
    // CSI r;c R is a cursor position report.
    const bool f3 = p.count == 0 || (p.count == 2 && p.At(0, 1) == 1 && p.At(1, 1) > 1);
    if (!f3) return;
  }
  const keyspell::Spelled k = keyspell::CsiLetterKey(f);
  if (k.plain == 0) return;  // focus reports, device status, anything else
  Emit(keyspell::KeyWithModifiers(k.plain, k.mods | keyspell::ModsFromParam(p.At(1, 1)) | extra));
}

void KeyDecoder::Reply(uint8_t f) {
  const Params p = ParseParams(seq_);
  if (p.marker == '?' && !p.intermediates) {
    if (f == 'u') answers_.kitty_keyboard = true;  // CSI ? flags u
    return;
  }
  if (p.marker == '?' && f == 'y' && seq_.ends_with('$')) {  // CSI ? mode ; value $ y
    answers_.SetMode(p.At(0, -1), p.At(1, 0));
    return;
  }
  // SGR mouse report CSI < button ; column ; row M (press) or m (release).
  if (p.marker == '<' && f == 'M' && !p.intermediates && config_.mouse && p.count == 3 &&
      !in_paste_) {
    const long button = p.At(0, -1), col = p.At(1, 0), row = p.At(2, 0);
    if (button < 0 || (button & 32) || col < 1 || row < 1) return;  // motion
    MouseEvent e{MouseEvent::Kind::kClick, static_cast<int>(std::min<long>(row, kMouseMaxCell)),
                 static_cast<int>(std::min<long>(col, kMouseMaxCell))};
    switch (button & ~(4 | 8 | 16)) {  // Shift, Alt and Ctrl do not matter
      case 0: break;                   // the first button
      case 64: e.kind = MouseEvent::Kind::kWheelUp; break;
      case 65: e.kind = MouseEvent::Kind::kWheelDown; break;
      default: return;  // other buttons are left to the terminal
    }
    keys_.push_back({MouseCode(e), false});
  }
}

void KeyDecoder::EndSs3(uint8_t f) {
  const Params p = ParseParams(seq_);
  if (!p.ok) return;
  // xterm puts the modifier alone (SS3 2 M) or after a 1 (SS3 1;2 P).
  const long m = p.count >= 2 ? p.At(1, 1) : p.At(0, 1);
  const keyspell::Spelled k = keyspell::Ss3Key(f, config_.linux_console);
  if (k.plain == 0) return;
  Emit(keyspell::KeyWithModifiers(
      k.plain, k.mods | keyspell::ModsFromParam(m) | seq_mods_ | (alt_ ? kAlt : 0)));
}

bool IsKeyCode(int c) {
  auto in = [c](int lo, int hi) { return c >= lo && c <= hi; };
  return in(0x20, 0xFF) || in(key::kEsc, key::kCtrlSpace) || in(key::Ctrl('A'), key::Ctrl(']')) ||
         c == key::Ctrl('2') || c == key::Ctrl('6') || c == key::Ctrl('-') ||
         in(key::Alt('A'), key::Alt('Z')) || in(key::Alt('0'), key::Alt('9')) ||
         c == key::Alt('-') || c == key::Alt('=') || in(key::F(1), key::F(12)) ||
         in(key::ShiftF(1), key::ShiftF(12)) || in(key::CtrlF(1), key::CtrlF(12)) ||
         in(key::AltF(1), key::AltF(12));
}

}  // namespace tq
