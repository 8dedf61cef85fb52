// The procedures' shared state over the in-memory console: the myth file is
// never opened (the main menu and the about screen do not touch it) and the
// printer takes everything.
#pragma once

#include <string>
#include <string_view>

#include "app/printer_watch.h"
#include "app/program.h"
#include "files/file_io.h"
#include "printer/printer.h"
#include "screen/engine.h"
#include "store/myth_file.h"
#include "tests/fakes/fake_clock.h"
#include "tests/screen/screen_fixture.h"

namespace tq::test {

class NullPrinter : public Printer {
 public:
  Outcome Claim() override { return Outcome(); }
  Outcome Write(std::string_view) override { return Outcome(); }
  Outcome Release() override { return Outcome(); }
};

struct AppTest : EngineTest {
  void SetUp() override {
    EngineTest::SetUp();
    Start();
    blank = con.cells();
  }
  // As at program start: the screen cleared light grey on black (which
  // makes the whole screen the last output), the override off.
  void Start() {
    e.SetColourOverride(7, 0);
    e.ClearRect();
    e.ClearColourOverride();
    con.seen.clear();
    con.ClearBeeps();
  }
  std::string Row(size_t wait, int row, int first, int last) const {
    return PeekConsole::Row(con.seen.at(wait).cells, row, first, last);
  }
  PosixFileSystem fs;
  MythFile bible{fs, "/nonexistent", "TQ94"};
  NullPrinter printer;
  FakeClock clock;
  PrinterWatch watch{e, con};
  Program p{e, bible, printer, clock, watch};
  CellGrid blank{};
};

// Code page 437 line characters.
inline std::string Repeated(char c, int n) { return std::string(static_cast<size_t>(n), c); }
inline constexpr char kTL = '\xC9', kH = '\xCD', kTR = '\xBB', kV = '\xBA', kBL = '\xC8',
                      kBR = '\xBC';

}  // namespace tq::test
