// Expected screens as pictures (the format harness.h describes): parsed,
// compared with the emulated terminal, and drawn from it for a report.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/program/emulator.h"
#include "tests/program/harness.h"

namespace tq::e2e::harness {

struct ExpectedCell {
  char32_t ch;
  std::string key;
};
using ExpectedRows = std::vector<std::vector<ExpectedCell>>;

// Parses a picture; returns an error text, or the empty string and *rows
// filled.
std::string ParsePicture(std::string_view picture, int width, int base_attr, ExpectedRows* rows);
// The terminal's rectangle as a picture in that format.
std::string DrawPicture(const Terminal& term, Rect rect, int base_attr);

// A parsed expected screen, checked against a terminal.
struct Expected {
  Rect rect;
  int base_attr = 0;
  std::string picture;
  ExpectedRows rows;
  std::string error;  // why the picture could not be read

  Expected(Rect r, int base, std::string_view pic);
  // Empty when the terminal shows the picture; else the first difference.
  std::string Difference(const Terminal& term) const;
  // The difference, the picture and what the terminal shows instead.
  std::string Report(const Terminal& term) const;
};

}  // namespace tq::e2e::harness
