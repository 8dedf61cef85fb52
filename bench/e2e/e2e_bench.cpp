// The program, less and nano on a 25 by 80 pseudo-terminal with the same
// 200-line text: the time from the start to the first full frame, and the
// bytes written and the time to answer per PgDn, per Down and per typed
// character (nano and the program; less does not edit). Times are the
// moment of the key to the last byte of the answer; bytes are compared with
// the least any program could write for the same change of the screen.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/e2e/pty_driver.h"

extern char** environ;

namespace tq::bench {
namespace {

namespace fs = std::filesystem;

enum Subject { kTalequarry = 0, kLess = 1, kNano = 2 };
const char* const kNames[] = {"talequarry", "less", "nano"};

// Line n of the text: as wide as a memo line allows, words of the myth and
// the fact side by side.
std::string TextLine(int n) {
  const std::string num = std::to_string(n);
  std::string line = "Line " + num + ": the myth as people tell it" + std::string(6, ' ') +
                     "and the fact as the text has it.";
  line.resize(70, ' ');
  return line.substr(0, line.find_last_not_of(' ') + 1);
}

class Workspace {
 public:
  Workspace() {
    std::string pattern = (fs::temp_directory_path() / "tq-bench-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    std::ofstream text(dir_ / "text.txt");
    std::ofstream source(dir_ / "source.txt");
    source << "@KEY B\n";
    for (int n = 1; n <= 200; ++n) {
      text << TextLine(n) << "\n";
      source << TextLine(n) << "\n";
    }
  }
  ~Workspace() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // A fresh copy of the data files for one run of the program.
  bool LoadData() {
    for (const char* name : {"BIBLE.DAT", "BIBLE.MEM", "BIBLE.K01"}) fs::remove(dir_ / name);
    const std::string source = (dir_ / "source.txt").string();
    const std::string dir = dir_.string();
    const char* argv[] = {TQ_BENCH_DATA_TOOL, "load", source.c_str(), dir.c_str(), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, argv[0], &quiet, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  std::string dir() const { return dir_.string(); }

 private:
  fs::path dir_;
};

std::vector<std::string> Command(Subject s) {
  switch (s) {
    case kTalequarry: return {TQ_BENCH_PROGRAM};
    case kLess: return {"/usr/bin/less", "text.txt"};
    case kNano: return {"/usr/bin/nano", "--ignorercfiles", "text.txt"};
  }
  return {};
}

struct Opened {
  std::unique_ptr<Workspace> ws;
  std::unique_ptr<PtyProgram> program;
  Answer first_frame;
};

// Starts the subject and brings it to the text: less and nano show it at
// once; the program shows its menu, then the list, then the form.
Opened Open(Subject s, benchmark::State& state) {
  Opened o;
  o.ws = std::make_unique<Workspace>();
  if (s == kTalequarry && !o.ws->LoadData()) {
    state.SkipWithError("the data tool failed");
    return o;
  }
  o.program = std::make_unique<PtyProgram>(Command(s), o.ws->dir());
  o.first_frame = o.program->WaitQuiet(o.program->started(), 200);
  if (s == kTalequarry) {
    o.program->WaitQuiet(o.program->Key(VTERM_KEY_ENTER));  // the list
    o.program->WaitQuiet(o.program->Key(VTERM_KEY_ENTER));  // the form
  }
  const std::string row = o.program->RowText(s == kTalequarry ? 5 : s == kLess ? 1 : 2);
  if (row.find("Line 1:") == std::string::npos) state.SkipWithError(("not at the text: " + row).c_str());
  return o;
}

void Report(benchmark::State& state, size_t bytes, size_t bound, int n) {
  state.SetLabel(kNames[state.range(0)]);
  if (n == 0) return;
  state.counters["bytes"] = static_cast<double>(bytes) / n;
  state.counters["lower_bound"] = static_cast<double>(bound) / n;
  state.counters["ratio"] = bound ? static_cast<double>(bytes) / static_cast<double>(bound) : 0;
}

void BM_FirstFrame(benchmark::State& state) {
  const Subject s = static_cast<Subject>(state.range(0));
  size_t bytes = 0;
  int n = 0;
  for (auto _ : state) {
    Workspace ws;
    if (s == kTalequarry && !ws.LoadData()) {
      state.SkipWithError("the data tool failed");
      break;
    }
    PtyProgram p(Command(s), ws.dir());
    const Answer a = p.WaitQuiet(p.started(), 200);
    state.SetIterationTime(a.seconds);
    bytes += a.bytes;
    ++n;
  }
  state.SetLabel(kNames[s]);
  if (n) state.counters["bytes"] = static_cast<double>(bytes) / n;
}

// One key per iteration, on the text.
void KeyBench(benchmark::State& state, VTermKey key, uint32_t ch) {
  const Subject s = static_cast<Subject>(state.range(0));
  Opened o = Open(s, state);
  if (!o.program) return;
  size_t bytes = 0, bound = 0;
  int n = 0;
  for (auto _ : state) {
    const Screen before = o.program->Snapshot();
    const VTermPos cursor = o.program->CursorPos();
    const Clock::time_point t = ch ? o.program->Char(ch) : o.program->Key(key);
    const Answer a = o.program->WaitQuiet(t);
    state.SetIterationTime(a.seconds);
    bytes += a.bytes;
    bound += LowerBound(before, o.program->Snapshot(), &cursor);
    ++n;
  }
  Report(state, bytes, bound, n);
}

void BM_PgDn(benchmark::State& state) { KeyBench(state, VTERM_KEY_PAGEDOWN, 0); }
void BM_Down(benchmark::State& state) { KeyBench(state, VTERM_KEY_DOWN, 0); }
void BM_TypedCharacter(benchmark::State& state) { KeyBench(state, VTERM_KEY_NONE, 'x'); }

BENCHMARK(BM_FirstFrame)->DenseRange(0, 2)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
// Eight pages: the 200 lines take at least eight in all three.
BENCHMARK(BM_PgDn)->DenseRange(0, 2)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);
// 30 lines down: moving the cursor in the view, then scrolling.
BENCHMARK(BM_Down)->DenseRange(0, 2)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedCharacter)->Arg(kTalequarry)->Arg(kNano)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tq::bench

BENCHMARK_MAIN();
