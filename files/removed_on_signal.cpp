#include "files/removed_on_signal.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

namespace tq {
namespace {

static_assert(std::atomic<int>::is_always_lock_free);

// A few at a time are plenty: the program writes one temporary at a time.
constexpr int kSlots = 4;

struct Slot {
  // kFree, kTaken (being filled or emptied: the handler leaves it), kArmed.
  std::atomic<int> state{0};
  char path[PATH_MAX];
};
constexpr int kFree = 0, kTaken = 1, kArmed = 2;
Slot g_slots[kSlots];

}  // namespace

bool RemovedOnSignal::Register(const std::string& path) {
  Forget();
  if (path.empty() || path.size() >= PATH_MAX) return false;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!g_slots[i].state.compare_exchange_strong(expected, kTaken)) continue;
    std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
    g_slots[i].state.store(kArmed);
    slot_ = i;
    return true;
  }
  return false;
}

void RemovedOnSignal::Forget() {
  if (slot_ < 0) return;
  g_slots[slot_].state.store(kFree);
  slot_ = -1;
}

void RemoveRegisteredFilesNow() noexcept {
  const int saved_errno = errno;
  for (Slot& slot : g_slots) {
    int expected = kArmed;
    if (slot.state.compare_exchange_strong(expected, kTaken)) ::unlink(slot.path);
  }
  errno = saved_errno;
}

}  // namespace tq
