// The break key only raises a flag; the program tests it while it waits for
// a key and at its decision points. Raising it is async-signal-safe.
#pragma once

namespace tq {

void RaiseBreak() noexcept;   // safe in a signal handler
bool BreakRaised() noexcept;  // looks without clearing
bool TakeBreak() noexcept;    // true (and clears it) when it was raised

}  // namespace tq
