// A clock for tests: it shows the time it is set to and never moves on its
// own, so that what a screen or a report dates does not depend on when the
// test runs.
#pragma once

#include "files/clock.h"

namespace tq {

class FakeClock : public Clock {
 public:
  FakeClock() = default;
  explicit FakeClock(const LocalTime& now) : now_(now) {}
  LocalTime Now() override { return now_; }
  void Set(const LocalTime& now) { now_ = now; }

 private:
  LocalTime now_{{1994, 3, 5}, 14, 7, 9};
};

}  // namespace tq
