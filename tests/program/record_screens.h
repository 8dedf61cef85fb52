// The record list and the record form as the program draws them: records
// of 200 lines and of three, the program started at its menu and the list
// opened from it, and the pictures of the list window and of the form.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/program/harness.h"
#include "tests/program/screens.h"

namespace tq::e2e {

// Opened from the menu item "Enter Bible TaleQuarry" (row 12, column 30,
// width 22) the list covers rows 13-17, columns 20-61.
inline constexpr Rect kListRect{13, 20, 17, 61};

// Line n of a full 200-line text.
inline std::string FullLine(char key, int n) {
  const std::string num = std::to_string(n);
  std::string number = std::string(3 - num.size(), '0') + num;
  return key + number + " The myth of line " + num + "." + std::string(18, ' ') +
         "The fact of line " + num + ".";
}
inline std::string FullRecordSource(char key) {
  std::string s = std::string("@KEY ") + key + "\n";
  for (int n = 1; n <= 200; ++n) s += FullLine(key, n) + "\n";
  return s;
}

inline constexpr std::string_view kThree =
    "@KEY C\nThe third record.\n"
    "@KEY A\nThe first record.\n"
    "@KEY B\nThe second record.\n";
inline constexpr std::string_view kEmpty = "No records in this file.\n";

// Starts the program on `source` and waits until the main menu waits.
inline ::testing::AssertionResult StartAtMenuWith(Session& s, std::string_view source) {
  auto loaded = s.LoadData(source);
  if (!loaded) return loaded;
  auto started = s.Start(AtMenuDate());
  if (!started) return started;
  auto menu = s.ExpectThat(
      [&] { return s.Text(12, 30, 22) == "Enter Bible TaleQuarry" && s.Attr(12, 30) == 0x70; },
      "the menu waiting with its first item highlighted");
  if (!menu) return menu;
  return s.Settle();
}

// The list picture (base 0x70): line 1 with key1, line 2 with key2, the
// bar on line `bar` (0x07 over columns 42-44), the "i" shown or not.
inline std::string ListPicture(char key1, char key2, int bar, bool i_shown = true) {
  const std::string k1(1, key1), k2(1, key2);
  const std::string i = i_shown ? "i" : " ";
  std::string line1 =
      "║  {07:Press Enter to Read" + (bar == 1 ? " " + k1 + i + "ble TaleQuarry}  ║|\n"
                                               : "} " + k1 + i + "{07:ble TaleQuarry}  ║|\n");
  std::string line2 = bar == 2
                          ? "║" + Repeat(" ", 21) + "{07: " + k2 + " }" + Repeat(" ", 16) + "║|\n"
                          : "║" + Repeat(" ", 22) + k2 + Repeat(" ", 17) + "║|\n";
  return "╔" + Repeat("═", 40) + "╗|\n" + "║" + Repeat(" ", 40) + "║|\n" + line1 + line2 + "╚" +
         Repeat("═", 40) + "╝|\n";
}

inline ::testing::AssertionResult OpenList(Session& s, std::string_view source) {
  auto menu = StartAtMenuWith(s, source);
  if (!menu) return menu;
  s.Press(Key::kEnter);
  return s.Settle();
}

// The update form (base 0x3F) with the title key and the text rows 5-24.
inline std::string FormPicture(char key, const std::vector<std::string>& rows) {
  std::string p = "╔" + Repeat("═", 29) + " " + std::string(1, key) + "ible Talequarry " +
                  Repeat("═", 31) + "╗|\n";
  p += "║" + Repeat(" ", 10) + "┌──────┐" + Repeat(" ", 40) + "┌──────┐" + Repeat(" ", 12) + "║|\n";
  p += "║" + Repeat(" ", 10) + "│ MYTH │" + Repeat(" ", 8) + "{3B:(Page Up & Down to Read)}" +
       Repeat(" ", 8) + "│ FACT │" + Repeat(" ", 12) + "║|\n";
  p += "║" + Repeat(" ", 10) + "└──────┘" + Repeat(" ", 40) + "└──────┘" + Repeat(" ", 12) + "║|\n";
  for (int r = 0; r < 20; ++r) {
    std::string text = r < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(r)] : "";
    text.resize(76, ' ');
    p += "║ " + text + " ║|\n";
  }
  p += "╚═ F1 - Help " + Repeat("═", 42) + "{3E: Hit }{BE:Escape}{3E: to Return }══╝|\n";
  return p;
}

inline std::vector<std::string> FullRows(char key, int first) {
  std::vector<std::string> rows;
  for (int n = first; n < first + 20; ++n) rows.push_back(FullLine(key, n));
  return rows;
}

}  // namespace tq::e2e
