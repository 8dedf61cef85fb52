// Placeholder so the program links while WHY is being written.
#include "app/program.h"

namespace tq {

void WHY(Program& /*p*/) {}

}  // namespace tq
