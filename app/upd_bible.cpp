// Placeholder so the program links while UPD_BIBLE is being written.
#include "app/program.h"

namespace tq {

void UPD_BIBLE(Program& /*p*/) {}

}  // namespace tq
