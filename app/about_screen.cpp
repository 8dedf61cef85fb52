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

// Builds a fixed one-window screen and runs its accept loop. WhyScreen only describes the window,
// and WHY opens that description and reacts to the field numbers completed in it: a first stop, a
// pause and a last stop. Leaving through the last stop records kActionDone in the shared Program,
// while the other returns leave record_action as it was.
constexpr uint8_t kWhyColour = 0x1F;  // bright white on blue

// Field numbers.
constexpr int kFirstStop = 1;
constexpr int kPause = 2;
constexpr int kLastStop = 3;

}  // namespace

ScreenDesc WhyScreen() {
  const Colour window = Attr(kWhyColour);
  // Each frame row must be as wide as d.cols: 1 + 53 + 1 = 55.
  const std::string top = kDTopLeft + std::string(53, kDHoriz) + kDTopRight;
  const std::string side = kDVert + std::string(53, ' ') + kDVert;
  // Starts from a std::string because adding two chars would add their codes. The widths come to
  // 1+1+23+22+6+1+1 = 55; the blanks at columns 3-25 and 48-53 leave room for the prompt and the
  // pause text.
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
      Text({.row = 1, .col = 1, .text = top, .colour = Beneath()}),
      Repeat({.name = "sides", .row = 2, .col = 1, .rows_down = 9}),
      Text({.row = 2, .col = 1, .text = side, .colour = Beneath(), .group = "sides"}),
      Text({.row = 11, .col = 1, .text = bottom, .colour = Beneath()}),
      Text({.row = 3, .col = 4, .text = "I made this program to help answer those common",
            .colour = Beneath()}),
      Text({.row = 4, .col = 4, .text = "questions that people have about the Bible.  This",
            .colour = Beneath()}),
      Text({.row = 5, .col = 4, .text = "helps eliminate many myths that have been around",
            .colour = Beneath()}),
      Text({.row = 6, .col = 4, .text = "", .colour = Beneath()}),
      Text({.row = 7, .col = 4, .text = "", .colour = Beneath()}),
      Text({.row = 8, .col = 4, .text = "", .colour = Beneath()}),
      Text({.row = 9, .col = 4, .text = "", .colour = Beneath()}),
      Text({.row = 11, .col = 4, .text = "Press Enter to Return", .colour = Beneath()}),
      StopField({.number = kFirstStop, .row = 11, .col = 25}),
      PauseField({.number = kPause, .row = 11, .col = 49, .text = "v1m3", .colour = Beneath()}),
      StopField({.number = kLastStop, .row = 11, .col = 53}),
  };
  // clang-format on
  return d;
}

void WHY(Program& p) {
  Engine& e = p.engine;
  const ScreenDesc screen = WhyScreen();
  // Held in a named local so that it lives until WHY returns, by whichever exit.
  const Engine::Window window = e.Open(screen);
  e.HideCursor();
  e.DisplayFields();
  for (;;) {
    e.TestBreak();
    AcceptWithAlerts(e, {key::kCtrlEnter, key::kCtrlEsc});

    // Tested before the switch, so it leaves from whichever field is current.
    if (e.LastKey() == key::kCtrlEsc) return;
    if (e.LastKey() == key::kCtrlEnter) {
      // Does not leave by itself: the loop goes round and the fields are still handled by the
      // switch below.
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
          // Selects the pause again, so a wrong key cannot move on to the last stop.
          e.Select(kPause);
        }
        break;
      // ShowWhyOver saves and restores record_action around WHY, so this value does not reach its
      // caller.
      case kLastStop: p.record_action = kActionDone; return;
      default: break;
    }
  }
}

}  // namespace tq
