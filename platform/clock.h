// The system's local date.
#pragma once

namespace tq {

struct Date {
  int year;   // e.g. 1994
  int month;  // 1-12
  int day;    // 1-31
};

Date Today();

}  // namespace tq
