// One word-wrap pass of the text area over texts of 25 to 800 lines of 76
// columns, the current operations beside the reference model they must
// agree with: (b) every column full and no pair of blanks, so no word can
// move; the same with a blank at the very end, so one word can move and no
// other; (c) a blank in every last column; and words with some gaps, where
// words move. The fitted complexity shows how a pass grows with the lines.
#include <benchmark/benchmark.h>

#include <string>

#include "screen/text_area_ops.h"
#include "tests/screen/reference_ops.h"
#include "tests/screen/texts.h"

namespace tq::text_area {
namespace {

namespace texts = tq::text_area::texts;

enum Shape { kFull = 0, kFullBlankEnd = 1, kBlankLastColumn = 2, kWordsAndGaps = 3 };
const char* const kShapes[] = {"full", "full, blank at the end", "blank last column",
                               "words and gaps"};

Text Make(Shape shape, int lines) {
  std::string s;
  switch (shape) {
    case kFull: s = texts::Full(lines, 76, 1); break;
    case kFullBlankEnd:
      s = texts::Full(lines, 76, 1);
      s.back() = ' ';
      break;
    case kBlankLastColumn: s = texts::BlankLastColumn(lines, 76, 1); break;
    case kWordsAndGaps: s = texts::Mixed(lines, 76, 1, 12, 3, false); break;
  }
  return Text(s.begin(), s.end());
}

template <bool kReference>
void BM_WrapPass(benchmark::State& state) {
  const Shape shape = static_cast<Shape>(state.range(0));
  const int lines = static_cast<int>(state.range(1));
  const Text original = Make(shape, lines);
  Text t = original;
  for (auto _ : state) {
    // Each pass starts from the text as loaded (a copy the editor does not
    // make; it is outside the timing only where it matters, on moving texts).
    if (shape == kWordsAndGaps || shape == kFullBlankEnd) {
      state.PauseTiming();
      t = original;
      state.ResumeTiming();
    }
    long cursor = 0;
    Span changed;
    if constexpr (kReference) {
      reference::WordWrap(t, 76, &cursor, &changed);
    } else {
      WordWrap(t, 76, &cursor, &changed);
    }
    benchmark::DoNotOptimize(t.data());
    benchmark::DoNotOptimize(changed);
  }
  state.SetComplexityN(lines);
  state.SetLabel(kShapes[shape]);
}

// Up to 3,200 lines for the pass (past 400 lines the text no longer fits in
// the first-level cache, which shows as a step between 400 and 800), up to
// 800 for the reference, whose quadratic pass takes long beyond.
void Lines(benchmark::internal::Benchmark* b, int shape, int most) {
  for (int lines = 25; lines <= most; lines *= 2) b->Args({shape, lines});
}

#define TQ_WRAP_BENCH(name, fn, shape, most) \
  BENCHMARK(fn)->Name(name)->Apply([](auto* b) { Lines(b, shape, most); })->Complexity()

TQ_WRAP_BENCH("WrapPass/full", BM_WrapPass<false>, kFull, 3200);
TQ_WRAP_BENCH("WrapPass/full_blank_end", BM_WrapPass<false>, kFullBlankEnd, 3200);
TQ_WRAP_BENCH("WrapPass/blank_last_column", BM_WrapPass<false>, kBlankLastColumn, 3200);
TQ_WRAP_BENCH("WrapPass/words_and_gaps", BM_WrapPass<false>, kWordsAndGaps, 3200);
TQ_WRAP_BENCH("ReferenceWrapPass/full", BM_WrapPass<true>, kFull, 800);
TQ_WRAP_BENCH("ReferenceWrapPass/full_blank_end", BM_WrapPass<true>, kFullBlankEnd, 800);
TQ_WRAP_BENCH("ReferenceWrapPass/blank_last_column", BM_WrapPass<true>, kBlankLastColumn, 800);
TQ_WRAP_BENCH("ReferenceWrapPass/words_and_gaps", BM_WrapPass<true>, kWordsAndGaps, 800);

}  // namespace
}  // namespace tq::text_area

BENCHMARK_MAIN();
