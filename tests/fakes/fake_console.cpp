/*
 * Plays a key script against a virtual tick counter. ReadKey takes steps from the front, letting
 * idle steps pass time and darken the display, until a key or a break ends the call. WaitWith and
 * Beep advance the same counter.
 */
#include "tests/fakes/fake_console.h"

#include "terminal/break_flag.h"

namespace tq {

int FakeConsole::ReadKey() {
  Flush();
  idle_ = 0;
  for (;;) {
    // Tested before the empty script, so a break scripted as the last step is returned instead of
    // ending in ScriptExhausted.
    if (BreakRaised()) return kKeyBreak;
    if (script_.empty()) throw ScriptExhausted();
    const Step step = script_.front();
    script_.pop_front();
    switch (step.kind) {
      case Step::kIdle:
        for (int i = 0; i < step.value; ++i) {
          ++ticks_;
          if (display_on_ && ++idle_ >= kIdleBlankTicks) {
            display_on_ = false;
            ++blankings_;
          }
        }
        break;
      case Step::kBreak: RaiseBreak(); break;
      case Step::kKey:
      case Step::kPasted:
        ++ticks_;
        last_pasted_ = step.kind == Step::kPasted;
        if (!display_on_) {  // the waking key is discarded
          display_on_ = true;
          idle_ = 0;
          break;
        }
        return step.value;
    }
  }
}

bool FakeConsole::KeyWaiting() {
  for (const Step& s : script_) {
    if (s.kind == Step::kKey || s.kind == Step::kPasted) return true;
    if (s.kind == Step::kBreak) return false;
  }
  return false;
}

void FakeConsole::WaitWith(std::span<pollfd> fds, int timeout_ms) {
  if (!fds.empty() || timeout_ms < 0) return Console::WaitWith(fds, timeout_ms);
  Flush();
  if (KeyWaiting() || BreakRaised()) return;
  // 18.2 ticks a second: one every 55 ms.
  waited_ms_ += timeout_ms;
  ticks_ += static_cast<uint32_t>(waited_ms_ / 55);
  // The remainder carries over: two waits of 30 ms give one tick and leave 5 ms.
  waited_ms_ %= 55;
}

void FakeConsole::Beep(int hz, int hundredths) {
  beeps_.push_back({hz, hundredths});
  ticks_ += BeepTicks(hundredths);
}

std::string FakeConsole::Text(int row, int first, int last) const {
  std::string out;
  for (int c = first; c <= last; ++c) out += static_cast<char>(At(row, c).ch);
  return out;
}

}  // namespace tq
