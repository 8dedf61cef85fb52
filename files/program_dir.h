// The folder the running program was started from, to find the files that
// come with it (the PDF module, the sample) wherever it was installed or
// built.
#pragma once

#include <string>

namespace tq {

// The directory of the running program with its slash, links resolved; empty
// when it cannot be told.
std::string ProgramDir();

}  // namespace tq
