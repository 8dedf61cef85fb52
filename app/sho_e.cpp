// Placeholder so the program links while SHO_E is being written.
#include "app/program.h"

namespace tq {

void SHO_E(Program& /*p*/) {}

}  // namespace tq
