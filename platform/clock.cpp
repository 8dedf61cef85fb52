/*
 * Gives today's date in the local time zone.
 */
#include "platform/clock.h"

#include <ctime>

namespace tq {

Date Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm counts years from 1900 and months from 0.
  return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace tq
