// MAIN_MENU: the hub of the program. A window with the program's subject,
// today's date and three choices: read the myths (SHO_E), print them
// (RPT_E) or quit; F1 shows why the program was made (WHY). Returning ends
// the program.
#include "app/main_menu.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/program.h"
#include "screen/box_chars.h"
#include "screen/engine.h"
#include "terminal/key_codes.h"

namespace tq {
namespace {

constexpr uint8_t kMenuColour = 0x3F;       // bright white on cyan
constexpr uint8_t kHighlightColour = 0x70;  // black on light grey
constexpr size_t kSelectionLength = 32;
constexpr int kDateSlot = 1;  // the first (only) display element

// Field numbers.
constexpr int kFirstStop = 1;
constexpr int kSecondStop = 2;
constexpr int kMenu = 3;

// Chosen items.
constexpr int kEnterItem = 1;
constexpr int kPrintItem = 2;
constexpr int kQuitItem = 3;

std::string Line(char left, char fill, int n, char right) {
  std::string line(1, left);
  line.append(static_cast<size_t>(n), fill);
  line += right;
  return line;
}

// A row of the outer frame with a part of an inner box in it.
std::string BoxRow(char left, char fill, char right) {
  return kDVert + std::string(3, ' ') + Line(left, fill, 30, right) + std::string(3, ' ') + kDVert;
}

}  // namespace

ScreenDesc MainMenuScreen(std::string* selection) {
  const Colour menu = Attr(kMenuColour);
  const std::string box_top = BoxRow(kSTopLeft, kSHoriz, kSTopRight);
  const std::string box_side = BoxRow(kSVert, ' ', kSVert);
  const std::string box_bottom = BoxRow(kSBottomLeft, kSHoriz, kSBottomRight);
  const std::string bottom = std::string(1, kDBottomLeft) + kDHoriz + std::string(11, ' ') +
                             std::string(26, kDHoriz) + kDBottomRight;
  ScreenDesc d;
  d.rows = 19;
  d.cols = 40;
  d.colour = menu;
  // The screen as a table, one element a line.
  // clang-format off
  d.elements = {
      /* 1 */ Text(1, 1, Line(kDTopLeft, kDHoriz, 38, kDTopRight), menu),
      /* 2 */ Text(2, 1, Line(kDVert, ' ', 38, kDVert), menu),
      /* 3 */ Text(3, 1, box_top, menu),
      /* 4 */ Text(4, 1, box_side, menu),
      /* 5 */ Text(5, 1, box_bottom, menu),
      /* 6 */ Text(6, 1, box_top, menu),
      /* 7 */ Text(7, 1, box_side, menu),
      /* 8 */ Text(8, 1, box_bottom, menu),
      /* 9 */ Text(9, 1, box_top, menu),
      /* 10 */ Repeat(10, 1, 7, 1, 1, 1),
      /* 11 */ Text(10, 1, box_side, menu, 10),
      /* 12 */ Text(17, 1, box_bottom, menu),
      /* 13 */ Text(18, 1, Line(kDVert, ' ', 38, kDVert), menu),
      /* 14 */ Text(19, 1, bottom, menu),
      /* 15 */ Text(4, 11, "Myths about the Bible", Beneath()),
      /* 16 */ Text(19, 4, "F1 - Help", Beneath()),
      /* 17 */ DisplaySlot(7, 17, 8, menu),
      /* field 1 */ StopField(7, 25),
      /* field 2 */ StopField(7, 25),
      /* field 3 */ MenuField(7, 25, selection, /*wrap=*/true, /*select_chooses=*/false),
      MenuItem(11, 10, "Enter Bible TaleQuarry", menu, kHighlightColour),
      MenuItem(13, 10, "Print Bible TaleQuarry", menu, kHighlightColour),
      MenuItem(15, 18, "Quit", menu, kHighlightColour),
  };
  // clang-format on
  return d;
}

std::string MenuDateText(const Date& date) {
  char text[16];
  std::snprintf(text, sizeof text, "%2d/%02d/%02d", date.month % 100, date.day % 100,
                date.year % 100);
  return text;
}

void MAIN_MENU(Program& p) {
  Engine& e = p.engine;
  // The item the menu field was left on, blank-padded; entering the field
  // highlights the item of this text again.
  std::string menu_selection(kSelectionLength, ' ');
  const ScreenDesc screen = MainMenuScreen(&menu_selection);

  const Engine::Window window = e.Open(screen);
  e.HideCursor();
  menu_selection.assign(kSelectionLength, ' ');
  for (;;) {
    e.TestBreak();
    e.AssignDisplay(kDateSlot, MenuDateText(p.clock.Today()));
    AcceptWithAlerts(e, {key::kCtrlEsc, key::kCtrlEnter, key::kF1});

    if (e.LastKey() == key::kF1) {
      ShowWhyOver(p);
      continue;
    }
    if (e.LastKey() == key::kCtrlEsc) return;
    if (e.LastKey() == key::kCtrlEnter) {
      CompleteAllFields(e);
      continue;
    }
    switch (e.FieldCompleted()) {
      case kFirstStop:
        if (e.LastKey() == key::kEsc) return;
        break;
      case kSecondStop: e.SelectRelative(+1); break;
      case kMenu:
        switch (e.ChosenItem()) {
          case kEnterItem: SHO_E(p); break;
          case kPrintItem: RPT_E(p); break;
          case kQuitItem: return;
          default: break;
        }
        break;
      default: break;
    }
  }
}

}  // namespace tq
