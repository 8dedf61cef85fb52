// The break key only raises a flag; the program tests it while it waits for
// a key and at its decision points. Raising it is async-signal-safe.
#pragma once

#include <atomic>

namespace tq {

namespace break_flag_detail {
// Lock-free, so a signal handler may store into it.
inline std::atomic<bool> raised{false};
static_assert(std::atomic<bool>::is_always_lock_free);
}  // namespace break_flag_detail

// Safe in a signal handler.
inline void RaiseBreak() noexcept {
  break_flag_detail::raised.store(true, std::memory_order_relaxed);
}
// Looks without clearing.
inline bool BreakRaised() noexcept {
  return break_flag_detail::raised.load(std::memory_order_relaxed);
}
// True (and clears it) when it was raised. Asked at every decision point,
// so inline and a plain load unless the flag is up.
inline bool TakeBreak() noexcept {
  return break_flag_detail::raised.load(std::memory_order_relaxed) &&
         break_flag_detail::raised.exchange(false, std::memory_order_relaxed);
}

}  // namespace tq
