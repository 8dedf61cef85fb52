/*
 * Returns the path that a macro fixed at compile time.
 */
#include "tests/pty_kit/faketime.h"

namespace tq::pty {

std::string FaketimeLibrary() { return TQ_PTY_FAKETIME_LIB; }

}  // namespace tq::pty
