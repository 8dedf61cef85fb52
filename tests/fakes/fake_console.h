// A console in memory for unit tests: cells in a buffer, keys from a
// script, virtual ticks, and a record of every beep and flush.
#pragma once

#include <deque>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "terminal/console.h"

namespace tq {

// Thrown by ReadKey when the script has no key left: a test that reads more
// keys than it typed fails loudly instead of hanging.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("key script exhausted") {}
};

class FakeConsole : public Console {
 public:
  struct Beeped {
    int hz;
    int hundredths;
    bool operator==(const Beeped&) const = default;
  };

  // Script: keys in the order they are typed. Idle(n) lets n ticks pass
  // before the next key; Break() raises the break flag at that point.
  void Type(int key) { script_.push_back({Step::kKey, key}); }
  void Type(std::initializer_list<int> keys) {
    for (int k : keys) Type(k);
  }
  // A key that comes in a bracketed paste (PasteGoesOn).
  void Paste(int key) { script_.push_back({Step::kPasted, key}); }
  void Idle(uint32_t ticks) { script_.push_back({Step::kIdle, static_cast<int>(ticks)}); }
  void Break() { script_.push_back({Step::kBreak, 0}); }
  size_t keys_left() const { return script_.size(); }

  void Flush() override { ++flushes_; }
  void SetDisplayOn(bool on) override { display_on_ = on; }
  bool display_on() const override { return display_on_; }
  int ReadKey() override;
  bool KeyWaiting() override;
  bool PasteGoesOn() override {
    return last_pasted_ && !script_.empty() && script_.front().kind == Step::kPasted;
  }
  // A wait on nothing but the keyboard lets its time pass at once when no
  // key is scripted before it; a wait on other descriptors polls them.
  void WaitWith(std::span<pollfd> fds, int timeout_ms) override;
  uint32_t Ticks() override { return ticks_; }
  void Beep(int hz, int hundredths) override;

  const std::vector<Beeped>& beeps() const { return beeps_; }
  void ClearBeeps() { beeps_.clear(); }
  int flushes() const { return flushes_; }
  // Times the display went dark while a key was awaited.
  int blankings() const { return blankings_; }

  // The characters of a row, columns first..last (1-based), as bytes.
  std::string Text(int row, int first = 1, int last = kScreenCols) const;
  uint8_t AttrAt(int row, int col) const { return At(row, col).attr; }

 private:
  struct Step {
    enum Kind { kKey, kPasted, kIdle, kBreak } kind;
    int value;
  };
  std::deque<Step> script_;
  std::vector<Beeped> beeps_;
  uint32_t ticks_ = 0;
  int waited_ms_ = 0;  // waited time not yet a whole tick
  uint32_t idle_ = 0;
  int flushes_ = 0;
  int blankings_ = 0;
  bool display_on_ = true;
  bool last_pasted_ = false;
};

}  // namespace tq
