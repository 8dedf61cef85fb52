// Bytes written for a full repaint, one changed 76-character text line, a
// changed 20x76 page of text and a menu highlight moving to another item.
// The lower bound of a change is: the changed glyphs in UTF-8, one cursor
// position sequence (CSI row;col H) per run of changed cells, and one
// colour sequence per change of attribute along the runs (the shortest
// SGR for that change; the first run's first attribute counted as free).
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "codepage/cp437.h"
#include "terminal/drivers/colours.h"
#include "terminal/drivers/screen_writer.h"

namespace tq {
namespace {

Cell& At(CellGrid& g, int row, int col) { return g[(row - 1) * kScreenCols + col - 1]; }
const Cell& At(const CellGrid& g, int row, int col) { return g[(row - 1) * kScreenCols + col - 1]; }

void Text(CellGrid& g, int row, int col, std::string_view text, uint8_t attr) {
  for (char ch : text) At(g, row, col++) = {static_cast<uint8_t>(ch), attr};
}

// A text line of 76 characters taken from `seed` words.
std::string Line(int seed) {
  static const char* kWords[] = {"the",  "flood",  "story",   "of",    "Noah",   "was",
                                 "told", "in",     "many",    "lands", "before", "Genesis",
                                 "ark",  "tablet", "Babylon", "myth",  "fact",   "record"};
  std::string s;
  for (unsigned i = static_cast<unsigned>(seed); s.size() < 76; i = i * 7 + 3) {
    s += kWords[i % 18];
    s += ' ';
  }
  s.resize(76);
  if (seed % 5 == 0) s.replace(40, 36, std::string(36, ' '));  // a short line
  return s;
}

// The update form: white on blue, a double frame, headings, 20 text lines.
CellGrid Form(int page) {
  CellGrid g;
  g.fill({' ', 0x1F});
  At(g, 1, 1).ch = 0xC9;
  At(g, 1, 80).ch = 0xBB;
  At(g, 25, 1).ch = 0xC8;
  At(g, 25, 80).ch = 0xBC;
  for (int c = 2; c < 80; ++c) At(g, 1, c).ch = At(g, 25, c).ch = 0xCD;
  for (int r = 2; r < 25; ++r) At(g, r, 1).ch = At(g, r, 80).ch = 0xBA;
  Text(g, 2, 30, "MYTH", 0x1E);
  Text(g, 2, 46, "FACT", 0x1E);
  for (int r = 4; r <= 23; ++r) Text(g, r, 3, Line(page * 20 + r), 0x1F);
  return g;
}

// The main menu over a grey screen, with item `highlighted` (0-based) in
// the highlight colour.
CellGrid Menu(int highlighted) {
  CellGrid g;
  g.fill({' ', 0x07});
  for (int r = 2; r <= 20; ++r) {
    for (int c = 21; c <= 60; ++c) At(g, r, c) = {' ', 0x3F};
  }
  Text(g, 3, 31, "Bible TaleQuarry", 0x3E);
  const char* items[] = {"Enter Bible TaleQuarry", "Print Bible TaleQuarry",
                         "Why Bible TaleQuarry  ", "Quit                  "};
  for (int i = 0; i < 4; ++i) {
    Text(g, 6 + 3 * i, 30, items[i], i == highlighted ? 0x70 : 0x3F);
  }
  return g;
}

size_t GlyphBytes(uint8_t ch) {
  std::string s;
  AppendCp437Utf8(ch, s);
  return s.size();
}

size_t LowerBound(const CellGrid* before, const CellGrid& after) {
  size_t bytes = 0;
  std::optional<uint8_t> pen;
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      auto changed = [&](int col) {
        return !before || !(At(*before, r, col) == At(after, r, col));
      };
      if (!changed(c)) continue;
      bytes += ScreenWriter::PositionBytes(r, c);
      for (; c <= kScreenCols && changed(c); ++c) {
        const Cell& cell = At(after, r, c);
        if (pen) {
          std::string sgr;
          AppendSgr(ColourMode::kSixteen, pen, cell.attr, sgr);
          bytes += sgr.size();
        }
        pen = cell.attr;
        bytes += GlyphBytes(cell.ch);
      }
    }
  }
  return bytes;
}

size_t FullRepaintBytes(const CellGrid& grid) {
  ScreenWriter w;
  std::string out;
  w.Render(grid, {}, out);
  return out.size();
}

void Measure(benchmark::State& state, const CellGrid* before, const CellGrid& after) {
  ScreenWriter prepared;
  std::string out;
  if (before) prepared.Render(*before, {}, out);
  size_t bytes = 0;
  for (auto _ : state) {
    ScreenWriter w = prepared;
    out.clear();
    w.Render(after, {}, out);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  const size_t bound = LowerBound(before, after);
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["lower_bound"] = static_cast<double>(bound);
  state.counters["ratio"] = static_cast<double>(bytes) / static_cast<double>(bound);
  state.counters["full_repaint"] = static_cast<double>(FullRepaintBytes(after));
}

void BM_FullRepaint(benchmark::State& state) {
  const CellGrid form = Form(0);
  Measure(state, nullptr, form);
}

void BM_ChangedLine(benchmark::State& state) {
  const CellGrid before = Form(0);
  CellGrid after = before;
  const std::string line = Line(3);
  // Every column of the line gets a different character.
  for (int c = 0; c < 76; ++c) {
    const uint8_t old = At(before, 10, 3 + c).ch;
    const uint8_t ch = static_cast<uint8_t>(line[c]);
    At(after, 10, 3 + c).ch = ch != old ? ch : (old == 'x' ? 'y' : 'x');
  }
  Measure(state, &before, after);
}

void BM_ChangedPage(benchmark::State& state) {
  const CellGrid before = Form(0);
  const CellGrid after = Form(1);
  Measure(state, &before, after);
}

void BM_MenuHighlight(benchmark::State& state) {
  const CellGrid before = Menu(0);
  const CellGrid after = Menu(1);
  Measure(state, &before, after);
}

BENCHMARK(BM_FullRepaint);
BENCHMARK(BM_ChangedLine);
BENCHMARK(BM_ChangedPage);
BENCHMARK(BM_MenuHighlight);

}  // namespace
}  // namespace tq

BENCHMARK_MAIN();
