// The main menu's screen and its date text, apart from the procedure so
// that they can be checked on their own.
#pragma once

#include <string>

#include "files/clock.h"
#include "screen/screen_desc.h"

namespace tq {

// The menu window, its menu field bound to *selection (MENU_SELECTION).
ScreenDesc MainMenuScreen(std::string* selection);
// The date as the menu shows it: " 3/05/94", "12/25/93".
std::string MenuDateText(const Date& date);

}  // namespace tq
