// A small program on the real terminal console, run by the tests on a
// pseudo-terminal: shows "READY", then on row 1 the code of every key it
// reads with the count of keys so far ("KEY 078 #1"), "BREAK" for the
// break key; beeps on 'b', ends on 'q'. 'B' sounds a beep of a second and
// shows on row 2 how long it held the program ("BEEPED 989 MS"); 'H'
// sounds one and draws nothing, and the next key shows on row 2 how long
// after the beep began it was acted on ("ACTED 989 MS"). On 'w' it tests for a waiting key
// at once ("NONE" or "EARLY"), then until one is typed, looks again and
// reads it: "WAITING KEY 07A" (or "LOST KEY ..." when the second look
// found nothing). 'e' leaves with exit(255) and 't' with an exception that
// nothing catches, both without giving the terminal back themselves.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "terminal/break_flag.h"
#include "terminal/terminal_console.h"

namespace {

void Show(tq::Console& console, const std::string& text, int row = 1) {
  for (int col = 1; col <= tq::kScreenCols; ++col) {
    const size_t i = static_cast<size_t>(col - 1);
    console.At(row, col) = {static_cast<uint8_t>(i < text.size() ? text[i] : ' '), 0x1F};
  }
  console.Flush();
}

long long MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

}  // namespace

// An exception out of the probe ends it, and the test that runs it fails.
int main() {  // NOLINT(bugprone-exception-escape)
  tq::TerminalOptions options;
  options.mouse = std::getenv("TQ_PROBE_MOUSE") != nullptr;  // clicks as keys
  tq::TerminalStart started = tq::TerminalConsole::Start(options);
  if (!started.console) {
    std::fprintf(stderr, "talequarry: %s\n", started.outcome.text().c_str());
    return 1;
  }
  const std::unique_ptr<tq::TerminalConsole> console = std::move(started.console);
  for (int col = 1; col <= tq::kScreenCols; ++col) console->At(25, col) = {0xCD, 0x4F};
  Show(*console, "READY");
  int keys = 0;
  // 'H' beeps and draws nothing after: the next key shows how long after
  // the beep began it was acted on.
  std::optional<std::chrono::steady_clock::time_point> beep_start;
  for (;;) {
    const int key = console->ReadKey();
    // Read before anything is drawn: drawing waits for a beep's end too.
    const long long since_beep = beep_start ? MsSince(*beep_start) : -1;
    if (key == tq::kKeyBreak) {
      tq::TakeBreak();
      Show(*console, "BREAK");
    } else if (key == 'q') {
      break;
    } else if (key == 'w') {
      Show(*console, console->KeyWaiting() ? "EARLY" : "NONE");
      while (!console->KeyWaiting()) usleep(1000);
      const bool still = console->KeyWaiting();
      char text[32];
      std::snprintf(text, sizeof text, "%s KEY %03X", still ? "WAITING" : "LOST",
                    console->ReadKey());
      Show(*console, text);
    } else if (key == 'e') {
      std::exit(255);
    } else if (key == 't') {
      throw std::runtime_error("not caught");
    } else if (key == 'b') {
      console->Beep(150, 16);
      Show(*console, "BEEPED");
    } else if (key == 'B') {
      const auto start = std::chrono::steady_clock::now();
      console->Beep(150, 100);
      Show(*console, "BEEP OVER", 2);  // held until the beep ends
      char text[32];
      std::snprintf(text, sizeof text, "BEEPED %lld MS", MsSince(start));
      Show(*console, text, 2);
    } else if (key == 'H') {
      beep_start = std::chrono::steady_clock::now();
      console->Beep(150, 100);
    } else {
      char text[32];
      std::snprintf(text, sizeof text, "KEY %03X #%d", key, ++keys);
      Show(*console, text);
      if (beep_start) {
        std::snprintf(text, sizeof text, "ACTED %lld MS", since_beep);
        Show(*console, text, 2);
        beep_start.reset();
      }
    }
  }
  console->Restore();
  return 0;
}
