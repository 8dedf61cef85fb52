// WHY: the about screen. Shows why the program was written and waits until
// the user confirms (Enter) or backs out (Esc); reached by F1 from the main
// menu and from the update form.
#include "app/about_screen.h"

#include <cstdint>
#include <string>

#include "app/program.h"
#include "screen/box_chars.h"
#include "screen/engine.h"
#include "terminal/key_codes.h"

namespace tq {
namespace {

constexpr uint8_t kWhyColour = 0x1F;  // bright white on blue

// Field numbers.
constexpr int kFirstStop = 1;
constexpr int kPause = 2;
constexpr int kLastStop = 3;

}  // namespace

ScreenDesc WhyScreen() {
  const Colour window = Attr(kWhyColour);
  const std::string top = kDTopLeft + std::string(53, kDHoriz) + kDTopRight;
  const std::string side = kDVert + std::string(53, ' ') + kDVert;
  const std::string bottom = std::string(1, kDBottomLeft) + kDHoriz + std::string(23, ' ') +
                             std::string(22, kDHoriz) + std::string(6, ' ') + kDHoriz +
                             kDBottomRight;
  ScreenDesc d;
  d.rows = 11;
  d.cols = 55;
  d.colour = window;
  // The screen as a table, one element a line.
  // clang-format off
  d.elements = {
      /* 1 */ Text(1, 1, top, Beneath()),
      /* 2 */ Repeat(2, 1, 9, 1, 1, 1),
      /* 3 */ Text(2, 1, side, Beneath(), 2),
      /* 4 */ Text(11, 1, bottom, Beneath()),
      Text(3, 4, "I made this program to help answer those common", Beneath()),
      Text(4, 4, "questions that people have about the Bible.  This", Beneath()),
      Text(5, 4, "helps eliminate many myths that have been around", Beneath()),
      Text(6, 4, "", Beneath()),
      Text(7, 4, "", Beneath()),
      Text(8, 4, "", Beneath()),
      Text(9, 4, "", Beneath()),
      Text(11, 4, "Press Enter to Return", Beneath()),
      /* field 1 */ StopField(11, 25),
      /* field 2 */ PauseField(11, 49, "v1m3", Beneath()),
      /* field 3 */ StopField(11, 53),
  };
  // clang-format on
  return d;
}

void WHY(Program& p) {
  Engine& e = p.engine;
  const ScreenDesc screen = WhyScreen();
  const Engine::Window window = e.Open(screen);
  e.HideCursor();
  e.DisplayFields();
  for (;;) {
    e.TestBreak();
    AcceptWithAlerts(e, {key::kCtrlEnter, key::kCtrlEsc});

    if (e.LastKey() == key::kCtrlEsc) return;
    if (e.LastKey() == key::kCtrlEnter) {
      CompleteAllFields(e);
      continue;
    }
    switch (e.FieldCompleted()) {
      case kFirstStop:
        if (e.LastKey() == key::kEsc) return;
        break;
      case kPause:
        if (e.LastKey() != key::kEnter && e.LastKey() != key::kCtrlEnter &&
            e.LastKey() != key::kNone) {
          e.Beep();
          e.Select(kPause);
        }
        break;
      case kLastStop: p.record_action = kActionDone; return;
      default: break;
    }
  }
}

}  // namespace tq
