// The console on the process's terminal. It reads from a duplicate of
// standard input and writes to a duplicate of standard output (both moved
// above fd 2 and marked close-on-exec, so a printer command started later
// does not inherit them); /dev/tty is not opened, so the program works the
// same when it has no controlling terminal of its own.
#include "terminal/terminal_console.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "terminal/break_flag.h"
#include "terminal/drivers/background_erase.h"
#include "terminal/drivers/charset.h"
#include "terminal/drivers/colours.h"
#include "terminal/drivers/key_decoder.h"
#include "terminal/drivers/screen_writer.h"
#include "terminal/drivers/terminal_modes.h"
#include "terminal/drivers/terminal_reader.h"
#include "terminal/drivers/terminal_session.h"
#include "terminal/key_codes.h"

namespace tq {
namespace {

constexpr char kCsi[] = "\x1b[";  // CSI: begins a control sequence

int64_t MonotonicMicros() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

bool IsLinuxConsole(const char* term) {
  return ChooseColourMode(term, nullptr) == ColourMode::kLinuxConsole;
}

// The descriptors a console works on, all its own: the terminal's input
// and output, and the two ends of the pipe its reading thread wakes it by.
struct ConsoleFds {
  int in = -1;
  int out = -1;
  int wake_read = -1;
  int wake_write = -1;
};

class TtyConsole;
TtyConsole* g_console = nullptr;
std::terminate_handler g_previous_terminate = nullptr;

class TtyConsole final : public TerminalConsole {
 public:
  TtyConsole(const ConsoleFds& fds, const termios& saved, bool linux_console, ColourMode colours,
             Charset charset, bool mouse, void (*on_dying_signal)() noexcept)
      : linux_(linux_console),
        charset_(charset),
        mouse_wanted_(mouse && !linux_console),
        // A terminal whose erase character is Ctrl-H sends 08 for Backspace.
        decoder_(DecoderConfig{linux_console, saved.c_cc[VERASE] == 0x08, charset, mouse_wanted_}),
        writer_(TerminalStyle{
            colours, linux_console, charset,
            ErasesWithBackground(std::getenv("TERM"), std::getenv("TMUX"), std::getenv("STY"))}),
        start_us_(MonotonicMicros()),
        input_(fds.in, fds.wake_write, s_.reading, start_us_, linux_console) {
    s_.in_fd = fds.in;
    s_.out_fd = fds.out;
    s_.wake_read_fd = fds.wake_read;
    s_.wake_write_fd = fds.wake_write;
    s_.saved = saved;
    s_.on_dying_signal = on_dying_signal;
    s_.raw = saved;
    // As cfmakeraw: no echo, no line editing, no signals from keys (Ctrl-C,
    // Ctrl-Z and Ctrl-\ arrive as bytes), no output processing.
    s_.raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    s_.raw.c_oflag &= ~OPOST;
    s_.raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    s_.raw.c_cflag &= ~(CSIZE | PARENB);
    s_.raw.c_cflag |= CS8;
    s_.raw.c_cc[VMIN] = 1;
    s_.raw.c_cc[VTIME] = 0;
    SetSessionBytes();
  }

  ~TtyConsole() override {
    Restore();
    input_.Stop();
    close(s_.in_fd);
    close(s_.out_fd);
    close(s_.wake_read_fd);
    close(s_.wake_write_fd);
    if (g_console == this) g_console = nullptr;
  }

  // False when the terminal's input cannot be read (no thread for it).
  bool Take() {
    session::Install(&s_);
    s_.taken = true;
    // The taking bytes, the questions and the first frame go in one write.
    tcsetattr(s_.in_fd, TCSADRAIN, &s_.raw);
    s_.reading = true;
    if (!input_.Start()) return false;
    lead_ = s_.take;
    if (linux_) {
      asking_ = false;  // the console has none of the modes
    } else {
      // The answers come with the input; the first frame does not wait
      // for them (see TakeAnswers).
      lead_ += TerminalQueries(mouse_wanted_);
      answers_due_ms_ = NowMs() + kAnswerWaitMs;
    }
    UpdateSize();
    WriteLead();
    return true;
  }

  void Restore() override {
    // A signal held off meanwhile acts afterwards, with the handler that
    // was there before ours.
    const sigset_t mask = session::HoldSignals();
    // A bell still sounding keeps its pitch and length to the end.
    EndHold();
    // No byte is read for the program once the terminal goes back: the
    // reader ends first, and what it read stays unread with the program.
    s_.reading = false;
    input_.Stop();
    if (s_.taken.exchange(false)) {
      session::WriteGiveBack(s_);
      DrainInput();
      tcsetattr(s_.in_fd, TCSAFLUSH, &s_.saved);
      session::Uninstall();
    }
    session::ReleaseSignals(mask);
  }

  void Flush() override {
    LookEveryTime();
    HandleSignals();
    if (!s_.taken || small_) return;
    std::string out;
    if (display_on_) {
      writer_.Render(cells(), {cursor_row(), cursor_col(), cursor_shape()}, out);
    } else {
      CellGrid dark;
      dark.fill({' ', 0x00});
      writer_.Render(dark, {1, 1, CursorShape::kHidden}, out);
    }
    Write(out);
  }

  void SetDisplayOn(bool on) override { display_on_ = on; }
  bool display_on() const override { return display_on_; }

  int ReadKey() override {
    // Keys typed ahead (a paste) are answered first: the terminal is
    // brought up to date when the program would wait.
    if (keys_.empty() || !display_on_) Flush();
    // The idle time counts from the end of a beep's hold, as it would had
    // the hold been slept through.
    uint32_t idle_start = hold_ ? std::max(NowTicks(), hold_end_) : NowTicks();
    for (;;) {
      if (BreakRaised()) return HeldOut(kKeyBreak);
      HandleSignals();
      // Keys already read go first, without asking the terminal each time.
      if (keys_.empty() || small_) Pump();
      if (BreakRaised()) return HeldOut(kKeyBreak);
      if (!small_ && !keys_.empty()) {
        const int key = keys_.front().code;
        last_pasted_ = keys_.front().pasted;
        keys_.pop_front();
        if (display_on_) return HeldOut(key);
        // The key that wakes a dark display only wakes it.
        EndHold();
        display_on_ = true;
        Flush();
        idle_start = NowTicks();
        continue;
      }
      int timeout_ms = -1;
      int64_t deadline = decoder_.Deadline();
      if (asking_ && !provisional_ && (deadline < 0 || answers_due_ms_ < deadline))
        deadline = answers_due_ms_;
      if (deadline >= 0) timeout_ms = static_cast<int>(std::max<int64_t>(0, deadline - NowMs()));
      if (display_on_) {
        const uint32_t now = NowTicks();
        const uint32_t idle = now > idle_start ? now - idle_start : 0;
        if (idle >= kIdleBlankTicks) {
          display_on_ = false;
          Flush();
          continue;
        }
        const int until_dark = MsUntilTick(idle_start + kIdleBlankTicks);
        timeout_ms = timeout_ms < 0 ? until_dark : std::min(timeout_ms, until_dark);
      }
      Wait(timeout_ms);
    }
  }

  // The listing asks after every line it prints, so the terminal is looked
  // at only once a clock tick (see LookAtInput). Bytes that begin a key are
  // a key on its way: a lone Esc typed ahead, or in the last moments of a
  // listing, is decided here instead of escaping the test.
  bool KeyWaiting() override {
    EndHold();
    HandleSignals();
    if (HasKey()) return true;
    LookAtInput();
    if (!HasKey() && decoder_.Pending()) AwaitDecision();
    return HasKey();
  }

  // The rest of a paste is read as soon as the terminal has it.
  bool PasteGoesOn() override {
    if (!last_pasted_ || small_) return false;
    if (keys_.empty()) Pump();
    return !keys_.empty() && keys_.front().pasted;
  }

  void ReadAhead() override {
    EndHold();
    HandleSignals();
    LookAtInput();
  }

  void WaitWith(std::span<pollfd> fds, int timeout_ms) override {
    EndHold();
    Flush();
    HandleSignals();
    Pump();
    if (HasKey() || BreakRaised()) return;
    // The reader's bytes and the signals both wake the pipe.
    std::vector<pollfd> all(fds.begin(), fds.end());
    all.push_back({s_.wake_read_fd, POLLIN, 0});
    const int64_t deadline = decoder_.Deadline();
    if (deadline >= 0) {
      const int until = static_cast<int>(std::max<int64_t>(0, deadline - NowMs()) + 1);
      timeout_ms = timeout_ms < 0 ? until : std::min(timeout_ms, until);
    }
    const int n = input_.Wait(all, timeout_ms);
    for (size_t i = 0; i < fds.size(); ++i) fds[i].revents = n > 0 ? all[i].revents : 0;
    if (n > 0 && (all.back().revents & POLLIN)) session::DrainWake(s_);
    HandleSignals();
    Pump();
  }

  uint32_t Ticks() override {
    EndHold();
    return NowTicks();
  }

  // The bell is sent at once and the program is held for the beep's length
  // (see EndHold).
  void Beep(int hz, int hundredths) override {
    EndHold();  // a beep after a beep waits for it to end
    Flush();
    const uint32_t end = NowTicks() + BeepTicks(hundredths);
    if (hz >= 100 && s_.taken) {
      std::string out;
      if (linux_) {
        // The console's own pitch and length; 2000 ms or more would mean none.
        // CSI 10;hz ] sets the bell's pitch, CSI 11;ms ] its length.
        const int ms = std::clamp(hundredths * 10, 0, 1999);
        out += std::string(kCsi) + "10;" + std::to_string(hz) + "]" + kCsi + "11;" +
               std::to_string(ms) + "]";
        s_.bell_changed = true;
      }
      out += '\a';  // BEL: sound the bell
      Write(out);
    }
    hold_ = true;
    hold_end_ = end;
  }

 private:
  // A beep holds the program until the tick hold_end_. The hold is not
  // slept at once: it ends, sleeping what is left of it, before anything
  // further is written to the terminal, before a key is returned and
  // before the clock, a device or the type-ahead is looked at, so nothing
  // the program does after the beep shows before its end. A program with
  // nothing more to draw waits for its next key meanwhile, reading the
  // keys as they come: where a refused key leaves the screen as the beep
  // found it, it costs one wake-up, not one for the key and one for the
  // end of the hold.
  void EndHold() {
    if (!hold_) return;
    hold_ = false;
    const int64_t wake_us = start_us_ + MicrosAtTick(hold_end_);
    timespec ts{static_cast<time_t>(wake_us / 1000000),
                static_cast<long>(wake_us % 1000000) * 1000};
    while (NowTicks() < hold_end_ &&
           clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
  }
  int HeldOut(int key) {
    EndHold();
    return key;
  }
  uint32_t NowTicks() const { return TicksAt(MonotonicMicros()); }

  // 18.2 ticks a second = 182 ticks in 10 s.
  uint32_t TicksAt(int64_t us) const {
    return static_cast<uint32_t>(static_cast<uint64_t>(us - start_us_) * 182 / 10000000);
  }
  static int64_t MicrosAtTick(uint32_t tick) {
    return (static_cast<int64_t>(tick) * 10000000 + 181) / 182;
  }
  int MsUntilTick(uint32_t tick) const {
    const int64_t left = start_us_ + MicrosAtTick(tick) - MonotonicMicros();
    return static_cast<int>(std::max<int64_t>(0, (left + 999) / 1000));
  }
  int64_t NowMs() const { return (MonotonicMicros() - start_us_) / 1000; }

  // One batch of output; a terminal with synchronized output shows it at
  // once, never half drawn.
  void Write(const std::string& bytes) {
    if (bytes.empty() && lead_.empty()) return;
    EndHold();
    if (!lead_.empty()) {
      WriteLead(bytes);
      return;
    }
    if (bytes.empty()) return;
    if (!modes_.synchronized_output) {
      session::WriteAll(s_.out_fd, bytes.data(), bytes.size());
      return;
    }
    const std::string batch = kBeginSynchronized + bytes + kEndSynchronized;
    session::WriteAll(s_.out_fd, batch.data(), batch.size());
  }

  // The bytes held back at the take, ahead of these (no batch yet: the
  // modes come with the answers).
  void WriteLead(const std::string& bytes = {}) {
    std::string out = std::move(lead_);
    lead_.clear();
    out += bytes;
    if (!out.empty()) session::WriteAll(s_.out_fd, out.data(), out.size());
  }

  // A key or a mouse report is waiting: where keys are read and lost, the
  // clicks made meanwhile go too.
  bool HasKey() const { return !keys_.empty(); }

  // The bytes the signal handlers and the normal paths write when taking
  // the terminal and giving it back, for the modes now chosen.
  void SetSessionBytes() {
    // Taking: ?1049h the alternate screen, our modes, ?7l autowrap off,
    // ?25l the cursor hidden.
    s_.take = std::string(kCsi) + "?1049h" + ModesOn(modes_) + kCsi + "?7l" + kCsi + "?25l";
    // CAN aborts a sequence a crash may have cut in half; 0m every
    // attribute off, then our modes off.
    std::string back = std::string("\x18") + kCsi + "0m" + ModesOff(modes_);
    // A frame cut short may have left the line-drawing set in use.
    if (charset_ != Charset::kUtf8) back += "\x1b(B";  // G0 is ASCII again
    // The cursor's shape as the terminal had it: ?0c the console's default;
    // elsewhere the style it reported, or its default.
    back += linux_ ? std::string(kCsi) + "?0c" : CursorStyleBack(modes_);
    back += std::string(kCsi) + "?25h" + kCsi + "?7h";  // the cursor shown, autowrap on
    // Where there is no alternate screen (the Linux console, GNU screen's
    // default) the last frame would stay beneath the shell's prompt: the
    // screen is erased in the default colours (0m is in force) and the
    // cursor put on row 1 first. Elsewhere that only blanks the alternate
    // screen as it is left.
    const std::string leave = std::string(kCsi) + "H" + kCsi + "2J" + kCsi + "?1049l";
    s_.give_back = back + leave;  // then back to the main screen
    // The console's bell pitch (10]) and length (11]) back to its defaults.
    s_.give_back_bell = back + kCsi + "10]" + kCsi + "11]" + leave;
  }

  // Once the terminal has answered the start-up questions (its device
  // attributes come last) the modes are chosen and switched on. After
  // kAnswerWaitMs without, the modes every terminal takes are switched on;
  // a terminal slow to start (kitty on a loaded machine) still gets the
  // rest when its answers come.
  void TakeAnswers() {
    if (!asking_) return;
    const bool all_in = decoder_.answers().device_attributes;
    if (!all_in && (provisional_ || NowMs() < answers_due_ms_)) return;
    SwitchModes(ChooseModes(decoder_.answers(), linux_, mouse_wanted_));
    if (all_in) asking_ = false;
    provisional_ = true;
  }

  void SwitchModes(const TerminalModes& modes) {
    const std::string bytes =
        ModesOff(ModesWithout(modes_, modes)) + ModesOn(ModesWithout(modes, modes_));
    // The handlers read these bytes: none may run while they change.
    const sigset_t mask = session::HoldSignals();
    modes_ = modes;
    SetSessionBytes();
    session::ReleaseSignals(mask);
    Write(bytes);
  }

  // Waits for terminal input (read here, or by the reader, which wakes the
  // pipe) or a signal's wake-up, at most timeout_ms (-1: no limit).
  void Wait(int timeout_ms) {
    wait_fds_.assign(1, {s_.wake_read_fd, POLLIN, 0});
    if (input_.Wait(wait_fds_, timeout_ms) > 0 && (wait_fds_[0].revents & POLLIN))
      session::DrainWake(s_);
  }
  std::vector<pollfd> wait_fds_;  // kept: a wait allocates nothing

  // Pumps at most once a tick of the coarse clock (a few milliseconds),
  // which costs no system call to read: decision points and the listing
  // ask far more often than that. While they do, even the clock is read
  // only every so many times (up to 64 asks go by unread, fewer when the
  // tick has just changed); a caller that asks once a tick or less, or
  // anyone who flushes or waits, finds the clock read every time.
  void LookAtInput() {
    if (unread_looks_ > 0) {
      --unread_looks_;
      return;
    }
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    const int64_t now = static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
    if (now == last_look_us_) {
      look_skip_ = std::min(2 * look_skip_ + 1, 63);
      unread_looks_ = look_skip_;
      return;
    }
    look_skip_ = 0;
    last_look_us_ = now;
    // What has been typed by now is seen now, however busy the reader's
    // processor is.
    input_.CatchUp(kCatchUpMs);
    Pump();
  }
  void LookEveryTime() { unread_looks_ = look_skip_ = 0; }
  static constexpr int kCatchUpMs = 20;

  // Bytes that begin a key have come: waits until the decoder has made a
  // key of them or dropped them, at most the Esc timeout (a sequence whose
  // last byte takes longer is left for the next look).
  void AwaitDecision() {
    const int64_t limit = NowMs() + KeyDecoder::kEscTimeoutMs;
    for (;;) {
      Pump();
      if (!keys_.empty() || !decoder_.Pending()) return;
      const int64_t now = NowMs();
      if (now >= limit) return;
      int64_t until = decoder_.Deadline();
      if (until < 0 || until > limit) until = limit;
      Wait(static_cast<int>(std::max<int64_t>(0, until - now) + 1));
    }
  }

  // Takes what the terminal has sent from the reader and decodes all
  // complete keys. The keys waiting are bounded (kTypeAheadKeys): while the
  // screen is usable, no more is taken than there is room for (a key is at
  // least one byte), so the rest waits; while it is too small nothing
  // takes keys, so everything is taken (a hangup or Ctrl-Z must still be
  // seen) and keys beyond the bound are dropped with a beep. The bytes
  // sent while the notice was up are taken as they would have been then,
  // however late they are decoded (see MarkNoticeInput).
  void Pump() {
    bool dropped = false;
    for (int rounds = 0; rounds < 64; ++rounds) {
      const bool on_notice = small_ || notice_bytes_ > 0;
      size_t most = notice_bytes_;
      if (small_) {
        most = TerminalReader::kMaxQueuedBytes;
      } else if (!on_notice) {
        most = keys_.size() < kTypeAheadKeys ? kTypeAheadKeys - keys_.size() : 0;
        if (most == 0) break;
      }
      StampedBytes in;
      if (!input_.Take(most, &in)) break;
      if (!small_) notice_bytes_ -= std::min(notice_bytes_, in.bytes.size());
      if (linux_) decoder_.SetConsoleModifiers(in.console_mods);
      const bool before = BreakRaised();
      decoder_.Feed(in.bytes, in.at_ms);
      // The break key drops the keys typed before it (the decoder drops
      // its own).
      if (!before && BreakRaised()) keys_.clear();
      dropped = TakeDecodedKeys(on_notice) || dropped;
    }
    if (!hung_up_ && input_.HungUp()) {
      // The terminal hung up: end as a hangup ends the program.
      hung_up_ = true;
      raise(SIGHUP);
    }
    TakeAnswers();
    dropped = TakeDecodedKeys(small_ || notice_bytes_ > 0) || dropped;
    if (dropped) Write("\a");  // BEL: sound the bell
  }

  // Moves the decoded keys to the type-ahead; true when some were dropped
  // because it was full. on_notice: they were sent while the terminal was
  // too small.
  bool TakeDecodedKeys(bool on_notice) {
    bool dropped = false;
    // A pending Esc is decided by the clock only up to the time the reader
    // vouches that nothing more came.
    bool pasted = false;
    // Bytes the program has not read yet would change a decision on the
    // clock: they are read first.
    if (decoder_.Deadline() >= 0) input_.ReadWhatCame();
    for (int key; (key = decoder_.Next(input_.QuietUntil(NowMs()), &pasted)) > 0;) {
      if (key == key::Ctrl('Z')) {
        Suspend();
      } else if (on_notice && key::IsMouse(key)) {
        // A click or notch on the size notice points at no cell of the
        // screen the user will see: it is not kept for it.
      } else if (on_notice && keys_.size() >= kTypeAheadKeys) {
        dropped = true;
      } else {
        keys_.push_back({key, pasted});
      }
    }
    return dropped;
  }

  // Ctrl-Z: the terminal goes back to the shell and the program stops, as
  // the terminal's suspend character would do; the SIGTSTP handler does
  // both and takes the terminal again on resume.
  void Suspend() {
    kill(0, SIGTSTP);
    HandleSignals();
  }

  void HandleSignals() {
    if (!s_.taken) return;
    if (session::TakeRepaint()) UpdateSize();
  }

  // Reads the size; a terminal too small gets a notice, one large enough a
  // full repaint of the screen at its top left.
  void UpdateSize() {
    winsize ws{};
    int rows = kScreenRows, cols = kScreenCols;
    if (ioctl(s_.in_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      rows = ws.ws_row;
      cols = ws.ws_col;
    }
    writer_.Forget();
    const bool was_small = small_;
    small_ = rows < kScreenRows || cols < kScreenCols;
    if (small_) {
      notice_bytes_ = 0;  // while the notice is up, everything is taken as sent on it
      // Clicks made on the screen before it shrank are gone with it.
      std::erase_if(keys_, [](const Queued& k) { return key::IsMouse(k.code); });
      ShowSizeNotice(rows, cols);
    } else {
      Flush();
      if (was_small && !small_) MarkNoticeInput();  // Flush may have measured again
    }
  }

  // The screen is shown again after the notice. Whatever the terminal sent
  // before now was sent on the notice, though the program may not have
  // decoded it yet (it was busy, or the resize came right after a click):
  // those bytes are counted, the reader first brought up to date so that
  // bytes it has not read yet count too, and Pump takes them as sent on
  // the notice. A click can only be aimed at the screen once it is shown.
  void MarkNoticeInput() {
    input_.CatchUp(kNoticeCatchUpMs);
    notice_bytes_ = input_.QueuedBytes();
  }
  // Longer than a look's catch-up: a resize is rare, and the wait ends as
  // soon as the reader has read what there was.
  static constexpr int kNoticeCatchUpMs = 500;

  void ShowSizeNotice(int rows, int cols) {
    const std::string text = "Terminal too small: " + std::to_string(cols) + " columns by " +
                             std::to_string(rows) + " rows. This program needs " +
                             std::to_string(kScreenCols) + " columns by " +
                             std::to_string(kScreenRows) + " rows.";
    // Every attribute off, the screen erased, the cursor hidden.
    std::string out = std::string(kCsi) + "0m" + kCsi + "2J" + kCsi + "?25l";
    // Word-wrapped to the width it has (autowrap is off).
    int row = 1;
    size_t pos = 0;
    while (pos < text.size() && row <= rows) {
      size_t len = std::min<size_t>(static_cast<size_t>(cols), text.size() - pos);
      if (pos + len < text.size()) {
        const size_t space = text.rfind(' ', pos + len);
        if (space != std::string::npos && space > pos) len = space - pos;
      }
      // CSI row H: to column 1 of the row.
      out += std::string(kCsi) + std::to_string(row++) + "H" + text.substr(pos, len);
      pos += len;
      while (pos < text.size() && text[pos] == ' ') ++pos;
    }
    Write(out);
  }

  // Lets the terminal act on the leaving bytes and swallows keys still on
  // their way: asks for the cursor position and reads until the answer, so
  // that nothing typed lands in the shell. The reader has ended by then:
  // this is the one read of the terminal outside it. The wait ends with the
  // answer; a second at most leaves room for a slow link (over SSH the
  // answer takes a round trip, and one arriving after the restore would be
  // typed into the shell).
  void DrainInput() {
    const std::string ask = std::string(kCsi) + "6n";  // report the cursor position
    session::WriteAll(s_.out_fd, ask.data(), ask.size());
    const int64_t end = MonotonicMicros() + 1000000;
    std::string seen;
    for (;;) {
      const int64_t left = (end - MonotonicMicros()) / 1000;
      if (left <= 0) break;
      pollfd fd{s_.in_fd, POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(left)) <= 0) break;
      char buf[256];
      const ssize_t n = read(s_.in_fd, buf, sizeof buf);
      if (n <= 0) break;
      seen.append(buf, static_cast<size_t>(n));
      const size_t esc = seen.rfind("\x1b[");  // the answer: CSI row;col R
      if (esc != std::string::npos && seen.find('R', esc) != std::string::npos) break;
    }
  }

  TerminalSession s_;
  bool linux_;
  Charset charset_;
  bool mouse_wanted_;
  TerminalModes modes_;       // switched on now
  bool asking_ = true;        // the start-up answers are still awaited
  bool provisional_ = false;  // the modes were switched on without them
  int64_t answers_due_ms_ = 0;
  KeyDecoder decoder_;
  ScreenWriter writer_;
  int64_t start_us_;
  TerminalReader input_;  // after s_ and start_us_, which it reads
  bool hung_up_ = false;
  bool hold_ = false;  // a beep holds the program until the tick hold_end_
  uint32_t hold_end_ = 0;
  int64_t last_look_us_ = -1;
  int look_skip_ = 0;     // asks the clock is left unread after the tick was found unchanged
  int unread_looks_ = 0;  // of those, still to go
  // Keys typed ahead, at most kTypeAheadKeys (a few more may come from a
  // sequence completed by the last bytes read).
  static constexpr size_t kTypeAheadKeys = 1024;
  struct Queued {
    int code;
    bool pasted;  // came in a bracketed paste
  };
  std::deque<Queued> keys_;
  bool last_pasted_ = false;  // the key ReadKey returned last
  std::string lead_;          // written ahead of the next output
  bool display_on_ = true;
  bool small_ = false;
  size_t notice_bytes_ = 0;  // of the bytes queued, those sent while the notice was up
};

void RestoreAtExit() {
  if (g_console != nullptr) g_console->Restore();
}

void RestoreAndTerminate() {
  if (g_console != nullptr) g_console->Restore();
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

int DupAbove2(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 3); }

}  // namespace

TerminalConsole::~TerminalConsole() = default;

TerminalStart TerminalConsole::Start(const TerminalOptions& options) {
  const auto refused = [](int error, std::string text) {
    return TerminalStart{nullptr, Outcome::Errno(error, std::move(text))};
  };
  if (!isatty(STDIN_FILENO)) {
    return refused(ENOTTY,
                   "standard input is not a terminal; run the program in a terminal of at least "
                   "80x25");
  }
  if (!isatty(STDOUT_FILENO)) {
    return refused(ENOTTY,
                   "standard output is not a terminal; run the program in a terminal of at least "
                   "80x25");
  }
  if (g_console != nullptr) return refused(EBUSY, "the terminal is already in use");
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) {
    const int error = errno;
    return refused(error,
                   std::string("cannot read the terminal's settings: ") + std::strerror(error));
  }
  const int in_fd = DupAbove2(STDIN_FILENO);
  const int out_fd = DupAbove2(STDOUT_FILENO);
  int wake[2] = {-1, -1};
  if (in_fd < 0 || out_fd < 0 || pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    const int error = errno;
    for (int fd : {in_fd, out_fd, wake[0], wake[1]}) {
      if (fd >= 0) close(fd);
    }
    return refused(error, std::string("cannot set up the terminal: ") + std::strerror(error));
  }
  const char* term = std::getenv("TERM");
  auto console = std::make_unique<TtyConsole>(
      ConsoleFds{.in = in_fd, .out = out_fd, .wake_read = wake[0], .wake_write = wake[1]}, saved,
      IsLinuxConsole(term), ChooseColourMode(term, std::getenv("COLORTERM")),
      CharsetFromEnvironment(), options.mouse, options.on_dying_signal);
  g_console = console.get();
  static bool hooks_installed = false;
  if (!hooks_installed) {
    hooks_installed = true;
    std::atexit(&RestoreAtExit);
    g_previous_terminate = std::set_terminate(&RestoreAndTerminate);
  }
  if (!console->Take()) {
    const int why = errno;
    console->Restore();
    return refused(why, std::string("cannot set up the terminal: ") + std::strerror(why));
  }
  return TerminalStart{std::move(console), Outcome()};
}

}  // namespace tq
