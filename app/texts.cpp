/*
 * Blank-fills, trims or cuts fixed-width texts, each function returning a new string.
 */
#include "app/texts.h"

#include <algorithm>

namespace tq {

std::string Padded(std::string_view text, size_t n) {
  std::string out(text.substr(0, n));
  out.resize(n, ' ');
  return out;
}

std::string Clip(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

std::string Centre(std::string_view text, size_t w) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::string(w, ' ');
  const size_t last = text.find_last_not_of(' ');
  // Cutting to w keeps the unsigned subtraction below from wrapping around.
  const std::string_view core = text.substr(first, std::min(last - first + 1, w));
  // An odd blank goes in front: "MYTH" in 7 columns gets (7 - 4 + 1) / 2 = 2 before and 1 after.
  std::string out((w - core.size() + 1) / 2, ' ');
  out += core;
  out.resize(w, ' ');
  return out;
}

std::string Built(std::string_view text) { return std::string(text.substr(0, kMaxBuiltText)); }

}  // namespace tq
