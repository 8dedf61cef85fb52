// The program, less and nano on a 25 by 80 pseudo-terminal with the same
// 200-line text, in three shapes: (a) the shipped sample; (b) every one of
// the 76 columns taken and no pair of blanks anywhere, so that no word can
// move and insert mode has no room; (c) 75 characters and a blank in the
// last column. Measured per key: the CPU time of the program's own process
// (its /proc/PID/schedstat, not the harness's), the time from the key to
// the last byte of the answer, and the bytes written beside the least any
// program could write for the same change of the screen. Keys: PgDn and
// Down in all three; a typed character (overwrite and insert), Backspace
// (both modes), Del and Enter in the program and the nearest key in nano
// (less does not edit). Also: a bracketed paste of 5,000 characters into
// (b), start to first frame, memory after the keys, and the listing of the
// largest file to a file beside cat of the same bytes. A table of the CPU
// figures side by side closes the run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "bench/e2e/pty_driver.h"
#include "platform/cp437.h"
#include "tests/screen/texts.h"

extern char** environ;

namespace tq::bench {
namespace {

namespace fs = std::filesystem;

enum Subject { kTalequarry = 0, kLess = 1, kNano = 2 };
const char* const kNames[] = {"talequarry", "less", "nano"};

enum Shape { kSample = 0, kFull = 1, kBlankLastColumn = 2 };
const char* const kShapes[] = {"a_sample", "b_full", "c_blank_col76"};

std::vector<std::string> Split(const std::string& text, size_t w) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size(); at += w) lines.push_back(text.substr(at, w));
  return lines;
}

// The record's lines, as the data tool reads them and less and nano show them.
std::vector<std::string> TextLines(Shape shape) {
  switch (shape) {
    case kSample: {
      std::ifstream in(TQ_BENCH_SAMPLE);
      std::vector<std::string> lines;
      bool in_record = false;
      for (std::string line; std::getline(in, line);) {
        if (line.rfind("@KEY", 0) == 0) {
          if (in_record) break;  // the first record only
          in_record = true;
        } else if (in_record) {
          lines.push_back(line);
        }
      }
      return lines;
    }
    case kFull: return Split(text_area::texts::Full(200, 76, 1), 76);
    case kBlankLastColumn: {
      std::vector<std::string> lines = Split(text_area::texts::BlankLastColumn(200, 76, 1), 76);
      for (std::string& l : lines) l.pop_back();  // the blank in column 76 is the padding
      return lines;
    }
  }
  return {};
}

class Workspace {
 public:
  explicit Workspace(Shape shape) : lines_(TextLines(shape)) {
    std::string pattern = (fs::temp_directory_path() / "tq-bench-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    std::ofstream text(dir_ / "text.txt");
    std::ofstream source(dir_ / "source.txt");
    source << "@KEY B\n";
    for (const std::string& line : lines_) {
      text << line << "\n";
      source << line << "\n";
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
  // What the first text row shows, blanks around it cut.
  std::string FirstLine() const {
    std::string l = lines_.empty() ? "" : lines_[0];
    l.erase(0, l.find_first_not_of(' '));
    return l.substr(0, std::min<size_t>(l.size(), 30));
  }

 private:
  std::vector<std::string> lines_;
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
};

// Starts the subject and brings it to the text: less and nano show it at
// once; the program shows its menu, then the list, then the form.
Opened Open(Subject s, Shape shape, benchmark::State& state) {
  Opened o;
  o.ws = std::make_unique<Workspace>(shape);
  if (s == kTalequarry && !o.ws->LoadData()) {
    state.SkipWithError("the data tool failed");
    return o;
  }
  o.program = std::make_unique<PtyProgram>(Command(s), o.ws->dir());
  o.program->WaitQuiet(o.program->started(), 200);
  if (s == kTalequarry) {
    o.program->WaitQuiet(o.program->Key(VTERM_KEY_ENTER));  // the list
    o.program->WaitQuiet(o.program->Key(VTERM_KEY_ENTER));  // the form
  }
  const std::string row = o.program->RowText(s == kTalequarry ? 5 : s == kLess ? 1 : 2);
  if (row.find(o.ws->FirstLine()) == std::string::npos) {
    state.SkipWithError(("not at the text: " + row).c_str());
    o.program.reset();
  }
  return o;
}

// CPU milliseconds per key by text, key and subject, for the closing table.
std::map<std::string, std::map<std::string, double>>& Table() {
  static std::map<std::string, std::map<std::string, double>> table;
  return table;
}

enum class Edit {
  kPgDn,
  kDown,
  kOverwriteChar,
  kInsertChar,
  kOverwriteBackspace,
  kInsertBackspace,
  kDel,
  kEnter
};
struct EditKey {
  Edit edit;
  const char* name;
  int keys;          // keys measured
  bool placed;       // starts on line 3, column 40 (editing keys)
  bool insert_mode;  // the program in insert mode first (nano always inserts)
  VTermKey key;
  uint32_t ch;
};
const EditKey kEditKeys[] = {
    // Eight pages: the 200 lines take at least eight in all three.
    {Edit::kPgDn, "PgDn", 8, false, false, VTERM_KEY_PAGEDOWN, 0},
    // 30 lines down: moving the cursor in the view, then scrolling.
    {Edit::kDown, "Down", 30, false, false, VTERM_KEY_DOWN, 0},
    {Edit::kOverwriteChar, "char_overwrite", 20, true, false, VTERM_KEY_NONE, 'x'},
    {Edit::kInsertChar, "char_insert", 20, true, true, VTERM_KEY_NONE, 'x'},
    {Edit::kOverwriteBackspace, "Backspace_overwrite", 20, true, false, VTERM_KEY_BACKSPACE, 0},
    {Edit::kInsertBackspace, "Backspace_insert", 20, true, true, VTERM_KEY_BACKSPACE, 0},
    {Edit::kDel, "Del", 20, true, false, VTERM_KEY_DEL, 0},
    {Edit::kEnter, "Enter", 20, true, false, VTERM_KEY_ENTER, 0},
};

bool Takes(Subject s, const EditKey& k) {
  if (s == kTalequarry) return true;
  if (s == kLess) return k.edit == Edit::kPgDn || k.edit == Edit::kDown;
  // nano always inserts: its typed character and Backspace stand for both.
  return k.edit != Edit::kOverwriteChar && k.edit != Edit::kOverwriteBackspace;
}

void KeyBench(benchmark::State& state, Subject s, Shape shape, const EditKey& k) {
  Opened o = Open(s, shape, state);
  if (!o.program) return;
  PtyProgram& p = *o.program;
  if (k.placed) {
    p.WaitQuiet(p.Key(VTERM_KEY_DOWN), 40);
    p.WaitQuiet(p.Key(VTERM_KEY_DOWN), 40);
    for (int i = 0; i < 39; ++i) p.WaitQuiet(p.Key(VTERM_KEY_RIGHT), 20);
  }
  if (k.insert_mode && s == kTalequarry) p.WaitQuiet(p.Key(VTERM_KEY_INS), 40);
  size_t bytes = 0, bound = 0;
  uint64_t cpu = 0;
  int n = 0;
  for (auto _ : state) {
    const Screen before = p.Snapshot();
    const VTermPos cursor = p.CursorPos();
    const uint64_t cpu_before = p.CpuNs();
    const Clock::time_point t = k.ch ? p.Char(k.ch) : p.Key(k.key);
    // Long enough for a beep (the keyboard waits while it sounds).
    const Answer a = p.WaitQuiet(t, 100);
    cpu += p.CpuNs() - cpu_before;
    state.SetIterationTime(a.seconds);
    bytes += a.bytes;
    bound += LowerBound(before, p.Snapshot(), &cursor);
    ++n;
  }
  state.SetLabel(kNames[s]);
  if (n == 0) return;
  const double cpu_ms = static_cast<double>(cpu) / n / 1e6;
  state.counters["cpu_ms"] = cpu_ms;
  state.counters["bytes"] = static_cast<double>(bytes) / n;
  state.counters["lower_bound"] = static_cast<double>(bound) / n;
  Table()[std::string(kShapes[shape]) + " " + k.name][kNames[s]] = cpu_ms;
}

// 5,000 characters of words, pasted in one bracketed paste at the start of
// the text: the program in its overwrite mode, nano inserting.
void BM_Paste(benchmark::State& state) {
  const Subject s = static_cast<Subject>(state.range(0));
  const Shape shape = kFull;
  std::string words;
  while (words.size() < 5000) words.append(words.empty() ? "" : " ").append("pasted");
  words.resize(5000);
  uint64_t cpu = 0;
  int n = 0;
  for (auto _ : state) {
    Opened o = Open(s, shape, state);
    if (!o.program) break;
    PtyProgram& p = *o.program;
    const uint64_t cpu_before = p.CpuNs();
    const Clock::time_point t = p.Send("\x1b[200~" + words + "\x1b[201~");
    const Answer a = p.WaitQuiet(t, 300, 60000);
    cpu += p.CpuNs() - cpu_before;
    state.SetIterationTime(a.seconds);
    ++n;
  }
  state.SetLabel(kNames[s]);
  if (n == 0) return;
  state.counters["cpu_ms"] = static_cast<double>(cpu) / n / 1e6;
  Table()["b_full paste_5000"][kNames[s]] = static_cast<double>(cpu) / n / 1e6;
}

void BM_FirstFrame(benchmark::State& state) {
  const Subject s = static_cast<Subject>(state.range(0));
  size_t bytes = 0;
  uint64_t cpu = 0;
  int n = 0;
  for (auto _ : state) {
    Workspace ws(kSample);
    if (s == kTalequarry && !ws.LoadData()) {
      state.SkipWithError("the data tool failed");
      break;
    }
    PtyProgram p(Command(s), ws.dir());
    const Answer a = p.WaitQuiet(p.started(), 200);
    cpu += p.CpuNs();
    state.SetIterationTime(a.seconds);
    bytes += a.bytes;
    ++n;
  }
  state.SetLabel(kNames[s]);
  if (n == 0) return;
  state.counters["bytes"] = static_cast<double>(bytes) / n;
  state.counters["cpu_ms"] = static_cast<double>(cpu) / n / 1e6;
  Table()["first_frame cpu"][kNames[s]] = static_cast<double>(cpu) / n / 1e6;
}

// Memory once the text is shown and a few lines have been typed over: in
// KiB, the peak resident set, the private dirty pages and the heap.
void BM_Memory(benchmark::State& state) {
  const Subject s = static_cast<Subject>(state.range(0));
  const Shape shape = static_cast<Shape>(state.range(1));
  Memory m;
  // A program file just built has dirty pages in the page cache, which
  // count as its private dirty memory until they are written back.
  ::sync();
  for (auto _ : state) {
    Opened o = Open(s, shape, state);
    if (!o.program) break;
    PtyProgram& p = *o.program;
    for (int i = 0; i < 10; ++i) p.WaitQuiet(p.Key(VTERM_KEY_PAGEDOWN), 20);
    for (int i = 0; i < 20; ++i) p.WaitQuiet(p.Char('x'), 20);
    m = ProcessMemory(p.pid());
    state.SetIterationTime(0.001);
  }
  state.SetLabel(std::string(kNames[s]) + " " + kShapes[shape]);
  state.counters["VmHWM_KiB"] = static_cast<double>(m.vm_hwm);
  state.counters["private_dirty_KiB"] = static_cast<double>(m.private_dirty);
  state.counters["heap_KiB"] = static_cast<double>(m.heap);
}

// The save of a full record: in the form on (b), one character typed (not
// measured), then Ctrl-J (Ctrl-Enter in every terminal), which wraps,
// stores and writes the record; the CPU of that key until the list is back.
void BM_Save(benchmark::State& state) {
  Opened o = Open(kTalequarry, kFull, state);
  if (!o.program) return;
  PtyProgram& p = *o.program;
  std::vector<double> cpus;
  for (auto _ : state) {
    p.WaitQuiet(p.Char('x'), 40);
    const uint64_t cpu_before = p.CpuNs();
    const Answer a = p.WaitQuiet(p.Send("\n"), 100);
    cpus.push_back(static_cast<double>(p.CpuNs() - cpu_before) / 1e6);
    state.SetIterationTime(a.seconds);
    p.WaitQuiet(p.Key(VTERM_KEY_ENTER), 100);  // the form again
  }
  if (cpus.empty()) return;
  std::sort(cpus.begin(), cpus.end());
  state.SetLabel(kNames[kTalequarry]);
  state.counters["cpu_ms"] = cpus[cpus.size() / 2];
  Table()["b_full save (Ctrl-Enter)"][kNames[kTalequarry]] = cpus[cpus.size() / 2];
}

// The largest file the key allows: 230 records (every byte value but the
// small letters, which fold onto the capitals), every memo line full.
std::string LargestSource() {
  std::string source;
  for (int code = 0; code < 256; ++code) {
    if (code >= 'a' && code <= 'z') continue;
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", code);
    std::string key;
    if (code <= 0x20) key = hex;
    else if (code == '\\') key = "\\\\";
    else AppendCp437Utf8(static_cast<uint8_t>(code), key);
    source += "@KEY " + key + "\n";
    for (int line = 0; line < 200; ++line) {
      std::string text = "Record " + std::to_string(code) + " line " + std::to_string(line) + ":";
      while (text.size() < 76) text += " word";
      text.resize(76, 'x');
      source += text + "\n";
    }
  }
  return source;
}

// Wall time of a file's last change.
double ModifiedAt(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
}
double WallNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}
off_t SizeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Listing/program: from the Enter that starts "Print" to the last byte in
// the printer file, and the program's CPU meanwhile. Listing/cat: cat of the
// same bytes into a file, its wall time and CPU (the child's rusage).
void BM_Listing(benchmark::State& state) {
  const bool cat = state.range(0) == 1;
  Workspace ws(kSample);
  {
    std::ofstream source(fs::path(ws.dir()) / "source.txt");
    source << LargestSource();
  }
  if (!ws.LoadData()) {
    state.SkipWithError("the data tool failed");
    return;
  }
  const std::string out = (fs::path(ws.dir()) / "out.prn").string();
  const std::string copy = (fs::path(ws.dir()) / "copy.prn").string();
  double seconds = 0, cpu = 0;
  std::vector<double> walls, cpus;  // the medians go to the table
  off_t bytes = 0;
  int n = 0;
  for (auto _ : state) {
    fs::remove(out);
    PtyProgram p({TQ_BENCH_PROGRAM, "--printer", out}, ws.dir());
    p.WaitQuiet(p.started(), 200);
    p.WaitQuiet(p.Key(VTERM_KEY_DOWN));
    const uint64_t cpu_before = p.CpuNs();
    const double start = WallNow();
    p.Key(VTERM_KEY_ENTER);
    // Done when the file has not grown for 300 ms.
    off_t last = -1;
    for (int quiet = 0; quiet < 30;) {
      p.WaitQuiet(Clock::now(), 10, 10);
      const off_t size = SizeOf(out);
      quiet = size == last && size > 0 ? quiet + 1 : 0;
      last = size;
    }
    bytes = last;
    if (!cat) {
      seconds = ModifiedAt(out) - start;
      cpu = static_cast<double>(p.CpuNs() - cpu_before) / 1e9;
    } else {
      fs::remove(copy);
      posix_spawn_file_actions_t to_copy;
      posix_spawn_file_actions_init(&to_copy);
      posix_spawn_file_actions_addopen(&to_copy, 1, copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0644);
      const char* argv[] = {"/bin/cat", out.c_str(), nullptr};
      pid_t pid = 0;
      const Clock::time_point t = Clock::now();
      posix_spawn(&pid, argv[0], &to_copy, nullptr, const_cast<char**>(argv), environ);
      posix_spawn_file_actions_destroy(&to_copy);
      int status = 0;
      rusage usage{};
      wait4(pid, &status, 0, &usage);
      seconds = std::chrono::duration<double>(Clock::now() - t).count();
      cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    state.SetIterationTime(seconds);
    walls.push_back(seconds);
    cpus.push_back(cpu);
    ++n;
    p.Key(VTERM_KEY_ESCAPE);
  }
  if (n == 0) return;
  std::sort(walls.begin(), walls.end());
  std::sort(cpus.begin(), cpus.end());
  seconds = walls[walls.size() / 2];
  cpu = cpus[cpus.size() / 2];
  state.SetLabel(cat ? "cat" : "talequarry");
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["cpu_ms"] = cpu * 1e3;
  Table()["listing 230 records to a file (wall)"][cat ? "cat" : "talequarry"] = seconds * 1e3;
  Table()["listing 230 records to a file (cpu)"][cat ? "cat" : "talequarry"] = cpu * 1e3;
}

BENCHMARK(BM_FirstFrame)
    ->DenseRange(0, 2)
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paste)
    ->Arg(kTalequarry)
    ->Arg(kNano)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Listing)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memory)
    ->ArgsProduct({{kTalequarry, kLess, kNano}, {kSample, kFull}})
    ->Iterations(1)
    ->UseManualTime();

void RegisterKeyBenches() {
  for (int shape = kSample; shape <= kBlankLastColumn; ++shape) {
    for (const EditKey& k : kEditKeys) {
      for (int s = kTalequarry; s <= kNano; ++s) {
        if (!Takes(static_cast<Subject>(s), k)) continue;
        const std::string name =
            std::string("Key/") + kShapes[shape] + "/" + k.name + "/" + kNames[s];
        benchmark::RegisterBenchmark(name.c_str(),
                                     [s, shape, &k](benchmark::State& st) {
                                       KeyBench(st, static_cast<Subject>(s),
                                                static_cast<Shape>(shape), k);
                                     })
            ->Iterations(k.keys)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
}

// The CPU figures side by side, in milliseconds per key (per paste, per
// start), with the better of less and nano beside the program's.
void PrintTable() {
  if (Table().empty()) return;
  std::printf("\n%-40s %10s %10s %10s %10s\n", "ms", "talequarry", "less", "nano", "best other");
  for (const auto& [row, figures] : Table()) {
    // Bound by name: clang 14 cannot capture a structured binding.
    auto figure = [&of = figures](const char* name) {
      const auto it = of.find(name);
      return it == of.end() ? -1.0 : it->second;
    };
    double less = figure("less"), nano = figure("nano");
    if (figure("cat") >= 0) nano = figure("cat");  // the listing's row: cat in the last columns
    const double best = less < 0 ? nano : nano < 0 ? less : std::min(less, nano);
    auto cell = [](double v) {
      char buf[16];
      if (v < 0) return std::string("-");
      std::snprintf(buf, sizeof buf, "%.3f", v);
      return std::string(buf);
    };
    std::printf("%-40s %10s %10s %10s %10s%s\n", row.c_str(), cell(figure("talequarry")).c_str(),
                cell(less).c_str(), cell(nano).c_str(), cell(best).c_str(),
                figure("cat") >= 0 ? "  (cat in nano's columns)" : "");
  }
}

}  // namespace
}  // namespace tq::bench

int main(int argc, char** argv) {
  tq::bench::RegisterKeyBenches();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  tq::bench::PrintTable();
  return 0;
}
