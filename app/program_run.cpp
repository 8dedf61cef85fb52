// TALEQURY: the main procedure. Prepares the screen, has the data file
// opened, hands control to the main menu and, when it returns, ends.
#include "app/program.h"
#include "screen/engine.h"

namespace tq {

void TALEQURY(Program& p) {
  Engine& e = p.engine;
  e.SetColourOverride(7, 0);  // light grey on black
  e.ClearRect();              // the whole screen
  G_OPENFILES(p);
  e.ClearColourOverride();
  MAIN_MENU(p);
}

}  // namespace tq
