// Bytes the screen writer sends for what the main menu shows: the
// highlight moving from one item to the next, the about screen opening
// over the menu, and closing again. The screens come from the real
// MAIN_MENU and WHY driven on the in-memory console; each is the screen as
// it stood while a key was awaited (that is when the terminal is brought
// up to date). The lower bound of a change is the changed glyphs in UTF-8,
// one cursor position sequence (CSI row;col H) per run of changed cells,
// and one colour sequence (the shortest SGR) per change of attribute along
// the runs, the first one counted as free (ratio) or as a full sequence
// (ratio_first_colour).
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/printer_watch.h"
#include "app/program.h"
#include "codepage/cp437.h"
#include "files/clock.h"
#include "files/file_io.h"
#include "printer/printer.h"
#include "screen/engine.h"
#include "store/myth_file.h"
#include "terminal/break_flag.h"
#include "terminal/drivers/colours.h"
#include "terminal/drivers/screen_writer.h"
#include "terminal/key_codes.h"
#include "tests/fakes/fake_console.h"

namespace tq {
namespace {

class SnapshotConsole : public FakeConsole {
 public:
  int ReadKey() override {
    seen.push_back(cells());
    return FakeConsole::ReadKey();
  }
  std::vector<CellGrid> seen;
};

class NullPrinter : public Printer {
 public:
  Outcome Claim() override { return Outcome(); }
  Outcome Write(std::string_view) override { return Outcome(); }
  Outcome Release() override { return Outcome(); }
};

// The screens at each key wait of MAIN_MENU for the given keys.
std::vector<CellGrid> MenuScreens(std::initializer_list<int> keys) {
  TakeBreak();
  SnapshotConsole console;
  Engine engine(console, "bench");
  PosixFileSystem fs;
  MythFile bible(fs, "/nonexistent", "TQ94");
  NullPrinter printer;
  SystemClock clock;
  PrinterWatch watch{engine, console};
  Program p{engine, bible, printer, clock, watch};
  engine.SetColourOverride(7, 0);
  engine.ClearRect();
  engine.ClearColourOverride();
  console.Type(keys);
  MAIN_MENU(p);
  return console.seen;
}

const Cell& At(const CellGrid& g, int row, int col) {
  return g[static_cast<size_t>((row - 1) * kScreenCols + col - 1)];
}

struct Bound {
  size_t bytes = 0;
  size_t first_colour = 0;  // a full colour sequence for the first changed cell
};

Bound LowerBound(ColourMode mode, const CellGrid& before, const CellGrid& after) {
  Bound bound;
  size_t& bytes = bound.bytes;
  std::optional<uint8_t> pen;
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      auto changed = [&](int col) { return !(At(before, r, col) == At(after, r, col)); };
      if (!changed(c)) continue;
      bytes += static_cast<size_t>(ScreenWriter::PositionBytes(r, c));
      for (; c <= kScreenCols && changed(c); ++c) {
        const Cell& cell = At(after, r, c);
        std::string sgr;
        AppendSgr(mode, pen, cell.attr, sgr);
        (pen ? bytes : bound.first_colour) += sgr.size();
        pen = cell.attr;
        std::string glyph;
        AppendCp437Utf8(cell.ch, glyph);
        bytes += glyph.size();
      }
    }
  }
  return bound;
}

void Measure(benchmark::State& state, const CellGrid& before, const CellGrid& after) {
  const ColourMode mode = static_cast<ColourMode>(state.range(0));
  const TerminalStyle style{mode, false};
  const CursorState hidden{};
  ScreenWriter prepared(style);
  std::string out;
  prepared.Render(before, hidden, out);
  const size_t full = out.size();
  size_t bytes = 0;
  for (auto _ : state) {
    ScreenWriter w = prepared;
    out.clear();
    w.Render(after, hidden, out);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  const Bound bound = LowerBound(mode, before, after);
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["lower_bound"] = static_cast<double>(bound.bytes);
  state.counters["ratio"] = static_cast<double>(bytes) / static_cast<double>(bound.bytes);
  // The same with the first changed cell's colour counted too (the pen the
  // terminal has from the frame before is seldom the one needed).
  state.counters["ratio_first_colour"] =
      static_cast<double>(bytes) / static_cast<double>(bound.bytes + bound.first_colour);
  state.counters["full_repaint"] = static_cast<double>(full);
}

// Waits: the menu on item 1, the menu on item 2.
void BM_MenuHighlightMove(benchmark::State& state) {
  const auto seen = MenuScreens({key::kDown, key::kCtrlEsc});
  Measure(state, seen.at(0), seen.at(1));
}

// Waits: the menu on item 1, then on item 3 (Up wraps around).
void BM_MenuHighlightWrap(benchmark::State& state) {
  const auto seen = MenuScreens({key::kUp, key::kCtrlEsc});
  Measure(state, seen.at(0), seen.at(1));
}

// Waits: the menu on item 1 (F1), the about screen, the menu again.
void BM_AboutOpen(benchmark::State& state) {
  const auto seen = MenuScreens({key::kF1, key::kEnter, key::kCtrlEsc});
  Measure(state, seen.at(0), seen.at(1));
}

void BM_AboutClose(benchmark::State& state) {
  const auto seen = MenuScreens({key::kF1, key::kEnter, key::kCtrlEsc});
  Measure(state, seen.at(1), seen.at(2));
}

// The same from "Quit": the about screen opens above the item.
void BM_AboutOpenFromQuit(benchmark::State& state) {
  const auto seen = MenuScreens({key::kUp, key::kF1, key::kEnter, key::kCtrlEsc});
  Measure(state, seen.at(1), seen.at(2));
}

void BM_AboutCloseToQuit(benchmark::State& state) {
  const auto seen = MenuScreens({key::kUp, key::kF1, key::kEnter, key::kCtrlEsc});
  Measure(state, seen.at(2), seen.at(3));
}

// The argument is the colour mode: 16 colours, 24-bit, the Linux console.
void Modes(benchmark::internal::Benchmark* b) {
  for (ColourMode m : {ColourMode::kSixteen, ColourMode::kTrueColour, ColourMode::kLinuxConsole})
    b->Arg(static_cast<int>(m));
}
BENCHMARK(BM_MenuHighlightMove)->Apply(Modes);
BENCHMARK(BM_MenuHighlightWrap)->Apply(Modes);
BENCHMARK(BM_AboutOpen)->Apply(Modes);
BENCHMARK(BM_AboutClose)->Apply(Modes);
BENCHMARK(BM_AboutOpenFromQuit)->Apply(Modes);
BENCHMARK(BM_AboutCloseToQuit)->Apply(Modes);

}  // namespace
}  // namespace tq

BENCHMARK_MAIN();
