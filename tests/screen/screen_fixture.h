// A fake console that remembers the screen each time a key is awaited, and
// a fixture with an engine over it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/engine.h"
#include "terminal/break_flag.h"
#include "tests/fakes/fake_console.h"

namespace tq::test {

class PeekConsole : public FakeConsole {
 public:
  struct Seen {
    CellGrid cells;
    bool display_on;
  };
  int ReadKey() override {
    seen.push_back({cells(), display_on()});
    return FakeConsole::ReadKey();
  }
  std::vector<Seen> seen;  // the screen at each key wait

  // The characters of a row of a remembered screen, columns first..last.
  static std::string Row(const CellGrid& g, int row, int first, int last) {
    std::string s;
    for (int c = first; c <= last; ++c) s += static_cast<char>(g[Index(row, c)].ch);
    return s;
  }
  static uint8_t AttrOf(const CellGrid& g, int row, int col) { return g[Index(row, col)].attr; }
  static uint8_t CharOf(const CellGrid& g, int row, int col) { return g[Index(row, col)].ch; }
  static size_t Index(int row, int col) {
    return static_cast<size_t>((row - 1) * kScreenCols + (col - 1));
  }
};

struct EngineTest : ::testing::Test {
  void SetUp() override { TakeBreak(); }
  void TearDown() override { TakeBreak(); }
  // Fills the screen with a pattern, so that restoring can be checked.
  void Pattern() {
    for (int r = 1; r <= kScreenRows; ++r)
      for (int c = 1; c <= kScreenCols; ++c)
        con.At(r, c) = Cell{static_cast<uint8_t>('A' + (r * 7 + c) % 26),
                            static_cast<uint8_t>((r + c) & 0x7F)};
  }
  PeekConsole con;
  Engine e{con, "1.0"};
};

}  // namespace tq::test
