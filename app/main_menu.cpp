// Placeholder so the program links while MAIN_MENU is being written.
#include "app/program.h"

namespace tq {

void MAIN_MENU(Program& /*p*/) {}

}  // namespace tq
