// The editing keys of the text-area field in process, as the record form
// runs it (20 rows of 76 columns at row 5, column 3, word wrap on): 12
// presses of a typed character in insert mode, Del and keypad * at line 3
// and at line 81 of the view's top row, column 40, on the texts the
// end-to-end bench uses. Each key is followed by what the real console does
// before it reads the next: the screen writer turns the cells into bytes.
// Only the 12 keys are timed; the way there is not.
//
// With valgrind the keys' own instructions can be counted alone: the
// counts are zeroed where the measured keys begin and dumped where they
// end, e.g.
//   valgrind --tool=callgrind --zero-before='*MeasuredKeysBegin*'
//     --dump-before='*MeasuredKeysEnd*' bench_text_area_keys
//     --benchmark_filter=Keys/c_blank_col76/top/char_insert
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "screen/text_area.h"
#include "terminal/drivers/screen_writer.h"
#include "terminal/key_codes.h"
#include "tests/fakes/fake_console.h"
#include "tests/screen/texts.h"

namespace tq {
namespace {

namespace texts = text_area::texts;

// Markers for valgrind: not inlined, so that they are entered.
__attribute__((noinline)) void MeasuredKeysBegin() { asm volatile(""); }
__attribute__((noinline)) void MeasuredKeysEnd() { asm volatile(""); }

enum Shape { kFull = 0, kBlankLastColumn = 1, kCascade = 2 };
const char* const kShapes[] = {"b_full", "c_blank_col76", "cascade"};

std::vector<uint8_t> Make(Shape shape) {
  std::string s;
  switch (shape) {
    case kFull: s = texts::Full(200, 76, 1); break;
    case kBlankLastColumn: s = texts::BlankLastColumn(200, 76, 1); break;
    case kCascade: s = texts::Cascade(76, 1); break;
  }
  return {s.begin(), s.end()};
}

enum Place { kTop = 0, kMiddle = 1 };
const char* const kPlaces[] = {"top", "middle"};

struct MeasuredKey {
  const char* name;
  int key;
  bool insert_mode;
};
const MeasuredKey kKeys[] = {
    {"char_insert", 'x', true},
    {"Del", key::kDel, false},
    {"keypad_*", key::kPadStar, false},
};
constexpr int kKeysMeasured = 12;

// The field's host: keys from a list, and before each key is read the
// frame the console would send. F1 ends the run.
class KeysHost : public FieldHost {
 public:
  KeysHost(std::vector<int> keys, size_t measured_from)
      : keys_(std::move(keys)), measured_from_(measured_from) {}

  int ReadFieldKey() override {
    writer_.Render(console_.cells(),
                   {console_.cursor_row(), console_.cursor_col(), console_.cursor_shape()}, out_);
    if (next_ == measured_from_) {
      bytes_at_begin_ = out_.size();
      MeasuredKeysBegin();
      begin_ = std::chrono::steady_clock::now();
    }
    if (next_ == keys_.size()) {
      end_ = std::chrono::steady_clock::now();
      MeasuredKeysEnd();
      return key::kF1;
    }
    return keys_[next_++];
  }
  bool IsAlerted(int key) const override { return key == key::kF1; }
  bool InCompleteMode() const override { return false; }
  void FieldBeep() override { ++beeps_; }
  Console& FieldConsole() override { return console_; }
  uint8_t PaintedAttr(uint8_t attr) const override { return attr; }
  bool& InsertMode() override { return insert_; }
  void SetFieldOutput(int, int, int, int) override {}

  double seconds() const { return std::chrono::duration<double>(end_ - begin_).count(); }
  size_t measured_bytes() const { return out_.size() - bytes_at_begin_; }
  int beeps() const { return beeps_; }

 private:
  std::vector<int> keys_;
  size_t measured_from_;
  size_t next_ = 0;
  FakeConsole console_;
  ScreenWriter writer_;
  std::string out_;
  size_t bytes_at_begin_ = 0;
  bool insert_ = false;
  int beeps_ = 0;
  std::chrono::steady_clock::time_point begin_, end_;
};

void BM_Keys(benchmark::State& state, Shape shape, Place place, const MeasuredKey& k) {
  const std::vector<uint8_t> original = Make(shape);
  // The way there, as the end-to-end bench goes.
  std::vector<int> keys;
  const auto press = [&keys](int key, int times) { keys.insert(keys.end(), times, key); };
  if (place == kMiddle) {
    press(key::kDown, 99);
    press(key::kUp, 19);
  } else {
    press(key::kDown, 2);
  }
  press(key::kRight, 39);
  if (k.insert_mode) press(key::kIns, 1);
  const size_t measured_from = keys.size();
  press(k.key, kKeysMeasured);

  TextAreaOptions options;
  options.word_wrap = true;
  options.start = TextAreaOptions::Start::kOverwrite;
  options.find = true;
  size_t bytes = 0;
  int beeps = 0;
  for (auto _ : state) {
    std::vector<uint8_t> memo = original;
    std::vector<uint8_t> shown;
    KeysHost host(keys, measured_from);
    const TextAreaGeometry area{.row = 5,
                                .col = 3,
                                .rows = 20,
                                .cols = 76,
                                .attr = 0x3F,
                                .edit_attr = 0x3F,
                                .options = options,
                                .var = memo.data(),
                                .len = memo.size()};
    RunTextArea(host, area, shown);
    state.SetIterationTime(host.seconds());
    bytes = host.measured_bytes();
    beeps = host.beeps();
    benchmark::DoNotOptimize(shown.data());
  }
  state.counters["bytes_per_key"] = static_cast<double>(bytes) / kKeysMeasured;
  state.counters["beeps"] = beeps;
}

void Register() {
  for (int s = 0; s < 3; ++s) {
    for (int p = 0; p < 2; ++p) {
      for (const MeasuredKey& k : kKeys) {
        const std::string name =
            std::string("Keys/") + kShapes[s] + "/" + kPlaces[p] + "/" + k.name;
        benchmark::RegisterBenchmark(name.c_str(), BM_Keys, static_cast<Shape>(s),
                                     static_cast<Place>(p), k)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
      }
    }
  }
}

}  // namespace
}  // namespace tq

int main(int argc, char** argv) {
  tq::Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
