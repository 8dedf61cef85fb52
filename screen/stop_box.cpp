// The program-stop box and the break key.
#include <algorithm>
#include <string>
#include <vector>

#include "screen/alert_box.h"
#include "screen/engine.h"
#include "terminal/break_flag.h"
#include "terminal/key_codes.h"

namespace tq {
namespace {

constexpr int kBoxTop = 10, kBoxLeft = 16, kBoxRows = 7, kBoxCols = 50;
constexpr BoxArea kBox{.top = kBoxTop, .left = kBoxLeft, .width = kBoxCols, .height = kBoxRows};
constexpr uint8_t kBoxAttr = 0x4F;  // bright white on red
constexpr size_t kMessageWidth = 46;
constexpr size_t kQuoteBelow = 252;

std::string Strip(std::string_view s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = s.find_last_not_of(' ');
  return std::string(s.substr(first, last - first + 1));
}

}  // namespace

void Engine::Stop(std::string_view message) {
  if (message.size() < kQuoteBelow) {
    std::string quoted(1, '\'');
    quoted += message;
    quoted += '\'';
    StopBox(quoted);
  } else {
    StopBox(message);
  }
}

void Engine::StopNoReason() { StopBox("NO REASON GIVEN"); }

void Engine::TestBreak() {
  // A break typed while no key is read (a long open, a listing) is still
  // in the terminal's input: look there first.
  console_.ReadAhead();
  if (!TakeBreak()) return;
  // The keys a click stood for go with the keys typed before the break.
  mouse_keys_.clear();
  console_.SetDisplayOn(true);
  StopBox("Ctrl-Break");
}

void Engine::StopBox(std::string_view shown) {
  // What lies beneath, and the cursor, come back when the user goes on.
  std::vector<Cell> beneath;
  for (int r = kBoxTop; r < kBoxTop + kBoxRows; ++r)
    for (int c = kBoxLeft; c < kBoxLeft + kBoxCols; ++c) beneath.push_back(console_.At(r, c));
  const int cursor_row = console_.cursor_row(), cursor_col = console_.cursor_col();
  const CursorShape cursor_shape = console_.cursor_shape();

  DrawAlertBox(console_, kBox, kBoxAttr);
  auto write = [&](int row, int col, std::string_view text) {
    for (unsigned char ch : text) Put(row, col++, ch, kBoxAttr);
  };
  const std::string heading = "Program Stop  " + version_;
  // Centred as every text of the box is: an odd blank goes in front.
  write(kBoxTop + 1, kBoxLeft + std::max(0, (kBoxCols - static_cast<int>(heading.size()) + 1) / 2),
        heading.substr(0, kBoxCols));
  // The message and the prompt: centred in the 46 columns from column 18.
  auto centred = [&](int row, std::string_view text) {
    const std::string s = Strip(text.substr(0, std::min(text.size(), kMessageWidth)));
    const int col = 18 + (47 - static_cast<int>(s.size())) / 2;
    write(row, col, s);
    return col;
  };
  centred(kBoxTop + 3, shown);
  const int prompt = centred(kBoxTop + 5, "Press Esc to quit program, Enter to continue");
  // The hidden cursor rests on the prompt, where a screen reader looks.
  console_.SetCursor(kBoxTop + 5, prompt, CursorShape::kHidden);

  for (;;) {
    const int key = console_.ReadKey();
    if (key == kKeyBreak) {
      TakeBreak();  // a second break while the box waits ends the run
      throw ProgramEnd{0};
    }
    if (key == key::kEsc || key == key::kCtrlEsc || key == key::Ctrl('Q')) throw ProgramEnd{0};
    if (key == key::kEnter || key == key::kCtrlEnter) break;
    Beep();
  }

  size_t i = 0;
  for (int r = kBoxTop; r < kBoxTop + kBoxRows; ++r)
    for (int c = kBoxLeft; c < kBoxLeft + kBoxCols; ++c) console_.At(r, c) = beneath[i++];
  console_.SetCursor(cursor_row, cursor_col, cursor_shape);
  // The run may go on for a while without reading a key (a listing).
  console_.Flush();
}

}  // namespace tq
