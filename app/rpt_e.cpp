// Placeholder so the program links while RPT_E is being written.
#include "app/program.h"

namespace tq {

void RPT_E(Program& /*p*/) {}

}  // namespace tq
