// A small program on the real terminal console, run by the tests on a
// pseudo-terminal: shows "READY", then the code of every key it reads on
// row 1 ("KEY 078"), "BREAK" for the break key, beeps on 'b', ends on 'q'.
#include <cstdio>
#include <string>

#include "platform/break_flag.h"
#include "platform/terminal_console.h"

namespace {

void Show(tq::Console& console, const std::string& text) {
  for (int col = 1; col <= tq::kScreenCols; ++col) {
    const size_t i = static_cast<size_t>(col - 1);
    console.At(1, col) = {static_cast<uint8_t>(i < text.size() ? text[i] : ' '), 0x1F};
  }
  console.Flush();
}

}  // namespace

int main() {
  std::string error;
  auto console = tq::TerminalConsole::Start(&error);
  if (!console) {
    std::fprintf(stderr, "talequarry: %s\n", error.c_str());
    return 1;
  }
  for (int col = 1; col <= tq::kScreenCols; ++col) console->At(25, col) = {0xCD, 0x4F};
  Show(*console, "READY");
  for (;;) {
    const int key = console->ReadKey();
    if (key == tq::kKeyBreak) {
      tq::TakeBreak();
      Show(*console, "BREAK");
    } else if (key == 'q') {
      break;
    } else if (key == 'b') {
      console->Beep(150, 16);
      Show(*console, "BEEPED");
    } else {
      char text[16];
      std::snprintf(text, sizeof text, "KEY %03X", key);
      Show(*console, text);
    }
  }
  console->Restore();
  return 0;
}
