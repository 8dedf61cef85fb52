#include "platform/break_flag.h"

#include <atomic>

namespace tq {
namespace {
// Lock-free, so a signal handler may store into it.
std::atomic<bool> g_break{false};
static_assert(std::atomic<bool>::is_always_lock_free);
}  // namespace

void RaiseBreak() noexcept { g_break.store(true, std::memory_order_relaxed); }
bool BreakRaised() noexcept { return g_break.load(std::memory_order_relaxed); }
// Asked at every decision point: a plain load unless the flag is up.
bool TakeBreak() noexcept {
  return g_break.load(std::memory_order_relaxed) && g_break.exchange(false, std::memory_order_relaxed);
}

}  // namespace tq
