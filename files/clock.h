// The system's local date and time, behind an interface so that the
// procedures can be run on a clock that tests set (a menu drawn just
// before midnight must not show tomorrow's date to a test of today's).
#pragma once

namespace tq {

struct Date {
  int year;   // e.g. 1994
  int month;  // 1-12
  int day;    // 1-31
};

struct LocalTime {
  Date date;
  int hour;    // 0-23
  int minute;  // 0-59
  int second;  // 0-60
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() = 0;
  Date Today() { return Now().date; }
};

// The system's clock in the local time zone.
class SystemClock : public Clock {
 public:
  LocalTime Now() override;
};

}  // namespace tq
