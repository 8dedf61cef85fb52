// What a printer puts on each sheet for a byte stream, as text: the
// expectation the PDF pages are read back against, and the text other
// programs are given to draw the same pages in the benchmark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codepage/cp437.h"

namespace tq::testing {

// The text of each sheet of a byte stream as a printer puts it on paper:
// code page 437 turned into UTF-8, trailing blanks trimmed, no lines after
// the last one printed on.
inline std::vector<std::string> SheetTexts(std::string_view job) {
  std::vector<std::string> sheets;
  std::vector<std::vector<uint8_t>> rows;
  size_t row = 0, column = 0;
  auto end_sheet = [&] {
    std::string text;
    size_t used = rows.size();
    while (used > 0 && rows[used - 1].empty()) --used;
    for (size_t r = 0; r < used; ++r) {
      for (uint8_t c : rows[r]) AppendCp437Utf8(c, text);
      text += '\n';
    }
    sheets.push_back(text);
    rows.clear();
  };
  for (const char ch : job) {
    const auto c = static_cast<uint8_t>(ch);
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      ++row;
    } else if (c == '\f') {
      end_sheet();
      row = column = 0;
    } else {
      if (rows.size() <= row) rows.resize(row + 1);
      std::vector<uint8_t>& line = rows[row];
      // Blanks (and NUL and the no-break space, which print as blanks)
      // print nothing: they count only when a mark follows them.
      const bool blank = c == 0x00 || c == 0x20 || c == 0xFF;
      if (!blank) {
        if (line.size() <= column) line.resize(column + 1, ' ');
        line[column] = c;
      }
      ++column;
    }
  }
  bool marks = false;
  for (const auto& r : rows) marks = marks || !r.empty();
  if (marks) end_sheet();
  return sheets;
}

}  // namespace tq::testing
