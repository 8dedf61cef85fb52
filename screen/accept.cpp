// Input: the alerted keys, select and complete mode, the accept loop and the
// field kinds stop, pause, menu and point (the text-area field is run
// through the host in text_area_host.h).
#include <algorithm>

#include "screen/engine.h"
#include "screen/screen_level.h"
#include "screen/text_area_host.h"
#include "terminal/break_flag.h"
#include "terminal/key_codes.h"

namespace tq {
namespace {
constexpr size_t kMaxAlerts = 16;
}  // namespace

// --- Alerted keys, select, complete mode -------------------------------------

void Engine::ClearAlerts() { alerts_.clear(); }

void Engine::Alert(int key) { AlertRange(key, key); }

void Engine::AlertRange(int lowest, int highest) {
  if (alerts_.size() >= kMaxAlerts) return;  // a 17th entry is ignored
  alerts_.push_back({lowest, highest});
}

bool Engine::IsAlerted(int key) const {
  return std::any_of(alerts_.begin(), alerts_.end(),
                     [key](const AlertEntry& a) { return key >= a.lowest && key <= a.highest; });
}

int Engine::FieldCompleted() const { return top() ? top()->completed_ : 0; }
int Engine::NextField() const { return top() ? top()->current_ : 0; }
int Engine::ChosenItem() const { return top() ? top()->chosen_ : 0; }
bool Engine::complete_mode() const { return top() && top()->complete_; }

void Engine::Select(int field) {
  ScreenLevel* lv = top();
  if (lv == nullptr || lv->field_count() == 0) return;
  field = std::clamp(field, 1, lv->field_count());
  if (field == lv->completed_) lv->complete_ = false;
  lv->current_ = field;
}

void Engine::SelectRelative(int k) {
  ScreenLevel* lv = top();
  if (lv == nullptr) return;
  Select(lv->completed_ + k);
}

void Engine::CompleteMode() {
  ScreenLevel* lv = top();
  if (lv == nullptr) return;
  lv->complete_ = true;
  last_key_ = 0;
}

// --- Keys --------------------------------------------------------------------

void Engine::Beep(int hz, int hundredths) { console_.Beep(hz, hundredths); }

bool Engine::KeyWaiting() { return !mouse_keys_.empty() || console_.KeyWaiting(); }

// Keys a mouse report stood for are read first, and a report is never
// pasted.
bool Engine::PasteGoesOn() { return mouse_keys_.empty() && console_.PasteGoesOn(); }

int Engine::NextKey() {
  if (mouse_keys_.empty()) return console_.ReadKey();
  const int key = mouse_keys_.front();
  mouse_keys_.pop_front();
  return key;
}

int Engine::ReadKey(const MouseKeys& mouse) {
  for (;;) {
    // A screen reader follows the terminal's cursor even while it is
    // hidden: it rests on the field awaiting the key (the highlighted menu
    // item, the bar, a pause field's text).
    if (console_.cursor_shape() == CursorShape::kHidden) {
      console_.SetCursor(std::clamp(last_output_.row, 1, kScreenRows),
                         std::clamp(last_output_.col, 1, kScreenCols), CursorShape::kHidden);
    }
    const int key = NextKey();
    if (key == kKeyBreak) {
      TestBreak();
      continue;
    }
    if (key::IsMouse(key)) {
      if (mouse) {
        const std::vector<int> keys = mouse(MouseFromCode(key));
        mouse_keys_.insert(mouse_keys_.end(), keys.begin(), keys.end());
      }
      continue;
    }
    last_key_ = key;
    return key;
  }
}

int Engine::ReadWaiting() {
  const int key = NextKey();
  if (key == kKeyBreak) {
    TestBreak();
    return 0;
  }
  if (!key::IsMouse(key)) last_key_ = key;
  return key;
}

// --- Accept ------------------------------------------------------------------

void Engine::Accept() {
  ScreenLevel* lv = top();
  if (lv == nullptr || lv->field_count() == 0) return;
  TestBreak();
  const int count = lv->field_count();

  // Fields that a select jumped over, in either direction, are no longer
  // places to walk back to.
  const int from = std::min(lv->current_, lv->completed_);
  const int to = std::max(lv->current_, lv->completed_);
  for (int m = std::max(1, from + 1); m < to && m <= count; ++m) lv->field(m).visited = false;

  int n = std::clamp(lv->current_, 1, count);
  for (;;) {
    FieldState& f = lv->field(n);
    f.visited = true;
    last_output_ = OutputPos{f.row, f.col, f.width, f.height};
    const FieldEnd end = RunField(*lv, f);
    // Recorded before the direction is looked at, so that a field to go
    // back to counts from the field being left.
    lv->completed_ = n;
    lv->current_ = n;
    if (end != FieldEnd::kBackwards) {
      if (n >= count) {
        // Past the last field: the next accept starts on it again.
        lv->complete_ = false;
        lv->current_ = count;
      } else {
        lv->current_ = n + 1;
      }
      return;
    }
    if (f.element->back_relative) {
      n = std::clamp(n + *f.element->back_relative, 1, count);
      continue;
    }
    int m = n - 1;
    while (m >= 1 && !lv->field(m).visited) --m;
    if (m < 1) {
      if (n == 1) Beep();
      m = 1;
    }
    n = m;
  }
}

FieldEnd Engine::RunField(ScreenLevel& level, FieldState& field) {
  switch (field.kind) {
    case FieldKind::kStop:
      // Takes no input, and going backwards never stops on it.
      field.visited = false;
      return FieldEnd::kForwards;
    case FieldKind::kPause: return RunPause(level, field);
    case FieldKind::kMenu: return RunMenu(level, field);
    case FieldKind::kPoint: return RunPoint(level, field);
    case FieldKind::kTextArea: return RunTextAreaField(level, field);
  }
  return FieldEnd::kForwards;
}

FieldEnd Engine::RunPause(ScreenLevel& level, FieldState& f) {
  if (level.complete_) return FieldEnd::kForwards;
  // The text shows only while the key is awaited.
  const std::string& text = f.element->text;
  std::vector<Cell> saved;
  for (size_t i = 0; i < text.size(); ++i) {
    const int col = f.col + static_cast<int>(i);
    if (!OnScreen(f.row, col)) break;
    saved.push_back(console_.At(f.row, col));
    const uint8_t ch = static_cast<uint8_t>(text[i]);
    Put(f.row, col, ch == 0 ? ' ' : ch, Painted(f.attr));
  }
  const int key = ReadKey();
  for (size_t i = 0; i < saved.size(); ++i)
    console_.At(f.row, f.col + static_cast<int>(i)) = saved[i];
  if (IsAlerted(key)) return FieldEnd::kAlerted;
  if (key == key::kEsc || key == key::kUp) return FieldEnd::kBackwards;
  return FieldEnd::kForwards;
}

FieldEnd Engine::RunTextAreaField(ScreenLevel& level, FieldState& f) {
  EngineFieldHost host(*this, level);
  return RunTextArea(host, f.area, f.area_shown);
}

}  // namespace tq
