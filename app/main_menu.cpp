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
constexpr int kDateSlot = 1;  // the only display element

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
      Text({.row = 1, .col = 1, .text = Line(kDTopLeft, kDHoriz, 38, kDTopRight), .colour = menu}),
      Text({.row = 2, .col = 1, .text = Line(kDVert, ' ', 38, kDVert), .colour = menu}),
      Text({.row = 3, .col = 1, .text = box_top, .colour = menu}),
      Text({.row = 4, .col = 1, .text = box_side, .colour = menu}),
      Text({.row = 5, .col = 1, .text = box_bottom, .colour = menu}),
      Text({.row = 6, .col = 1, .text = box_top, .colour = menu}),
      Text({.row = 7, .col = 1, .text = box_side, .colour = menu}),
      Text({.row = 8, .col = 1, .text = box_bottom, .colour = menu}),
      Text({.row = 9, .col = 1, .text = box_top, .colour = menu}),
      Repeat({.name = "box sides", .row = 10, .col = 1, .rows_down = 7}),
      Text({.row = 10, .col = 1, .text = box_side, .colour = menu, .group = "box sides"}),
      Text({.row = 17, .col = 1, .text = box_bottom, .colour = menu}),
      Text({.row = 18, .col = 1, .text = Line(kDVert, ' ', 38, kDVert), .colour = menu}),
      Text({.row = 19, .col = 1, .text = bottom, .colour = menu}),
      Text({.row = 4, .col = 11, .text = "Myths about the Bible", .colour = Beneath()}),
      Text({.row = 19, .col = 4, .text = "F1 - Help", .colour = Beneath()}),
      DisplaySlot({.number = kDateSlot, .row = 7, .col = 17, .width = 8, .colour = menu}),
      StopField({.number = kFirstStop, .row = 7, .col = 25}),
      StopField({.number = kSecondStop, .row = 7, .col = 25}),
      MenuField({.number = kMenu, .row = 7, .col = 25, .var = selection, .wrap = true,
                 .select_chooses = false}),
      MenuItem({.number = kEnterItem, .row = 11, .col = 10, .text = "Enter Bible TaleQuarry",
                .colour = menu, .highlight = kHighlightColour}),
      MenuItem({.number = kPrintItem, .row = 13, .col = 10, .text = "Print Bible TaleQuarry",
                .colour = menu, .highlight = kHighlightColour}),
      MenuItem({.number = kQuitItem, .row = 15, .col = 18, .text = "Quit", .colour = menu,
                .highlight = kHighlightColour}),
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
