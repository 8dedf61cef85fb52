// Source text for listing tests: records whose every line carries its key
// and line number, so a listing shows at once which line went where.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tq::e2e {

// Line k of the record with the given key: "A001 text of the line".
inline std::string Numbered(char key, int k) {
  char text[32];
  std::snprintf(text, sizeof text, "%c%03d text of the line", key, k);
  return text;
}

// A source of one record for each key, each with that many numbered lines.
inline std::string FullRecords(std::string_view keys, int lines) {
  std::string source;
  for (char key : keys) {
    source += "@KEY " + std::string(1, key) + "\n";
    for (int k = 1; k <= lines; ++k) source += Numbered(key, k) + "\n";
  }
  return source;
}

}  // namespace tq::e2e
