// The program, less and nano on a 25 by 80 pseudo-terminal with the same
// 200-line text, in five shapes: (a) the shipped sample; (b) every one of
// the 76 columns taken and no pair of blanks anywhere, so that no word can
// move and insert mode has no room; (c) 75 characters and a blank in the
// last column; words of one or two letters apart by runs of 2-5 blanks;
// and the cascade text, 190 lines like (c) and 10 blank lines, where an
// insert at the top pushes every line. Measured per key, at the top of the
// text and in its middle: the CPU time of the program's own process (its
// threads' /proc/PID/task/*/schedstat, not the harness's), median and
// quartiles of 12 keys, the time from the key to the last byte of the
// answer, and the bytes written beside the least any program could write
// for the same change of the screen. Keys: PgDn, PgUp, Down inside the
// view and Down on its bottom row (a one-line scroll) in all three; a
// typed character (overwrite and insert), Backspace (both modes), Del and
// Enter in the program and nano (less does not edit); Tab, Ctrl-Home,
// Ctrl-End and keypad * in the program alone, set against its own typed
// character (keypad * against the one typed in insert mode: it makes room
// for a blank the way that one does). Also: a bracketed paste of 5,000
// characters in either mode into four of the texts beside nano's, and the
// next key's answer after it; start to first frame, memory after the
// keys, and the listing of the largest file to a file beside cat of the
// same bytes. Tables of the CPU figures side by side close the run; a
// row's repetitions pool their keys there (see Record).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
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
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "bench/e2e/pty_driver.h"
#include "codepage/cp437.h"
#include "tests/screen/texts.h"

extern char** environ;

namespace tq::bench {
namespace {

namespace fs = std::filesystem;

enum Subject { kTalequarry = 0, kLess = 1, kNano = 2 };
const char* const kNames[] = {"talequarry", "less", "nano"};

enum Shape { kSample = 0, kFull = 1, kBlankLastColumn = 2, kShortWords = 3, kCascade = 4 };
const char* const kShapes[] = {"a_sample", "b_full", "c_blank_col76", "short_words", "cascade"};

// Lines of w, the blanks at their ends cut (the files less and nano read
// have none; the program pads each line to its width).
std::vector<std::string> Split(const std::string& text, size_t w) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size(); at += w) {
    std::string line = text.substr(at, w);
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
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
    case kBlankLastColumn: return Split(text_area::texts::BlankLastColumn(200, 76, 1), 76);
    case kShortWords: return Split(text_area::texts::ShortWords(200, 76, 1), 76);
    case kCascade: return Split(text_area::texts::Cascade(76, 1), 76);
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

// TQ_BENCH_WRAP, words apart by blanks, runs each subject under another
// (strace -c, valgrind --tool=callgrind) to see where a key's time goes.
std::vector<std::string> Wrapped(std::vector<std::string> argv) {
  const char* wrap = std::getenv("TQ_BENCH_WRAP");
  if (wrap == nullptr || *wrap == '\0') return argv;
  std::vector<std::string> words;
  std::istringstream in(wrap);
  for (std::string w; in >> w;) words.push_back(w);
  words.insert(words.end(), argv.begin(), argv.end());
  return words;
}

// A wrapped program is asked to end (SIGTERM) rather than killed, so that
// its wrapper writes what it gathered.
void EndWrapped(PtyProgram& p) {
  const char* wrap = std::getenv("TQ_BENCH_WRAP");
  if (wrap == nullptr || *wrap == '\0') return;
  ::kill(p.pid(), SIGTERM);
  p.WaitQuiet(Clock::now(), 3000, 30000);
}

std::vector<std::string> Command(Subject s) {
  switch (s) {
    case kTalequarry: return Wrapped({TQ_BENCH_PROGRAM});
    case kLess: return Wrapped({"/usr/bin/less", "text.txt"});
    case kNano: return Wrapped({"/usr/bin/nano", "--ignorercfiles", "text.txt"});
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

// Milliseconds by figure and subject, for the closing table: one a
// repetition, the table shows their median.
std::map<std::string, std::map<std::string, std::vector<double>>>& Table() {
  static std::map<std::string, std::map<std::string, std::vector<double>>> table;
  return table;
}

// Medians and quartiles of a run of figures.
struct Spread {
  double median = 0, q1 = 0, q3 = 0;
  int n = 0;
};
Spread SpreadOf(std::vector<double> v) {
  Spread sp;
  if (v.empty()) return sp;
  std::sort(v.begin(), v.end());
  sp.n = static_cast<int>(v.size());
  sp.median = v[v.size() / 2];
  sp.q1 = v[v.size() / 4];
  sp.q3 = v[(v.size() * 3) / 4];
  return sp;
}

// What a key of the program is set against.
enum class Peer {
  kNano,             // nano's same key
  kBest,             // the better of less and nano
  kOwnTypedChar,     // no peer has it: our own typed character at the same place
  kOwnInsertedChar,  // the same, typed in insert mode
  kNanoPaste,        // nano's paste into the same text
};

// Per key: CPU milliseconds and bytes, by row (text, place, key) and subject.
struct KeyFigures {
  std::vector<double> samples;  // CPU milliseconds, one a key (a paste)
  Spread cpu;                   // of the samples
  double bytes = 0;
  double runs = 0;  // times the program was put on a processor, a key
  Peer peer = Peer::kNano;
};
// The repetitions of a row (--benchmark_repetitions) pool their keys. With
// --benchmark_enable_random_interleaving the program's and the peers'
// repetitions are spread over the same stretch of time, so that a noisy
// spell of the machine falls on all of them alike instead of on one row.
void Record(KeyFigures& f, const std::vector<double>& cpus, double bytes, Peer peer,
            double runs = 0) {
  const double before = static_cast<double>(f.samples.size());
  f.samples.insert(f.samples.end(), cpus.begin(), cpus.end());
  const double now = static_cast<double>(f.samples.size());
  f.bytes = (f.bytes * before + bytes * (now - before)) / now;
  f.runs = (f.runs * before + runs * (now - before)) / now;
  f.cpu = SpreadOf(f.samples);
  f.peer = peer;
}
std::map<std::string, std::map<std::string, KeyFigures>>& KeyTable() {
  static std::map<std::string, std::map<std::string, KeyFigures>> table;
  return table;
}

enum class Edit {
  kPgDn,
  kPgUp,
  kDownInView,
  kDownScroll,
  kOverwriteChar,
  kInsertChar,
  kOverwriteBackspace,
  kInsertBackspace,
  kDel,
  kEnter,
  kTab,
  kCtrlHome,
  kCtrlEnd,
  kPadStar,
};
struct EditKey {
  Edit edit;
  const char* name;
  Peer peer;
  bool insert_mode;  // the program in insert mode first (nano always inserts)
  VTermKey key;
  VTermModifier mod;
  uint32_t ch;
};
const EditKey kEditKeys[] = {
    {Edit::kPgDn, "PgDn", Peer::kBest, false, VTERM_KEY_PAGEDOWN, VTERM_MOD_NONE, 0},
    {Edit::kPgUp, "PgUp", Peer::kBest, false, VTERM_KEY_PAGEUP, VTERM_MOD_NONE, 0},
    // Down with the cursor inside the view; Down on the view's bottom row,
    // a one-line scroll (less has no cursor: its Down always scrolls).
    {Edit::kDownInView, "Down_in_view", Peer::kNano, false, VTERM_KEY_DOWN, VTERM_MOD_NONE, 0},
    {Edit::kDownScroll, "Down_scroll", Peer::kBest, false, VTERM_KEY_DOWN, VTERM_MOD_NONE, 0},
    {Edit::kOverwriteChar, "char_overwrite", Peer::kNano, false, VTERM_KEY_NONE, VTERM_MOD_NONE,
     'x'},
    {Edit::kInsertChar, "char_insert", Peer::kNano, true, VTERM_KEY_NONE, VTERM_MOD_NONE, 'x'},
    {Edit::kOverwriteBackspace, "Backspace_overwrite", Peer::kNano, false, VTERM_KEY_BACKSPACE,
     VTERM_MOD_NONE, 0},
    {Edit::kInsertBackspace, "Backspace_insert", Peer::kNano, true, VTERM_KEY_BACKSPACE,
     VTERM_MOD_NONE, 0},
    {Edit::kDel, "Del", Peer::kNano, false, VTERM_KEY_DEL, VTERM_MOD_NONE, 0},
    {Edit::kEnter, "Enter", Peer::kNano, false, VTERM_KEY_ENTER, VTERM_MOD_NONE, 0},
    {Edit::kTab, "Tab", Peer::kOwnTypedChar, false, VTERM_KEY_TAB, VTERM_MOD_NONE, 0},
    {Edit::kCtrlHome, "Ctrl-Home", Peer::kOwnTypedChar, false, VTERM_KEY_HOME, VTERM_MOD_CTRL, 0},
    {Edit::kCtrlEnd, "Ctrl-End", Peer::kOwnTypedChar, false, VTERM_KEY_END, VTERM_MOD_CTRL, 0},
    {Edit::kPadStar, "keypad_*", Peer::kOwnInsertedChar, false, VTERM_KEY_KP_MULT, VTERM_MOD_NONE,
     0},
};
constexpr int kKeysMeasured = 12;

// At the top: line 3, column 40. In the middle: line 81 on the view's top
// row (99 lines down, then 19 up inside the view), column 40.
enum Place { kTop = 0, kMiddle = 1 };
const char* const kPlaces[] = {"top", "middle"};

bool Takes(Subject s, const EditKey& k) {
  if (s == kTalequarry) return true;
  if (k.peer == Peer::kOwnTypedChar || k.peer == Peer::kOwnInsertedChar) return false;
  if (s == kLess) return k.peer == Peer::kBest;
  // nano always inserts: its typed character and Backspace stand for both.
  return k.edit != Edit::kOverwriteChar && k.edit != Edit::kOverwriteBackspace;
}

// Keys typed one after another, then the answer to all of them.
void Press(PtyProgram& p, VTermKey key, int times) {
  if (times <= 0) return;
  const Clock::time_point t = p.Key(key);
  for (int i = 1; i < times; ++i) p.Key(key);
  p.WaitQuiet(t, 150);
}

void GoTo(PtyProgram& p, Place place, const EditKey& k) {
  if (place == kMiddle) {
    Press(p, VTERM_KEY_DOWN, 99);
    Press(p, VTERM_KEY_UP, 19);
  } else {
    Press(p, VTERM_KEY_DOWN, 2);
  }
  switch (k.edit) {
    case Edit::kPgDn:
    case Edit::kDownInView: break;
    case Edit::kPgUp: Press(p, VTERM_KEY_PAGEDOWN, place == kTop ? 5 : 10); break;
    case Edit::kDownScroll: Press(p, VTERM_KEY_DOWN, 25); break;  // onto the bottom row
    default: Press(p, VTERM_KEY_RIGHT, 39); break;
  }
}

void KeyBench(benchmark::State& state, Subject s, Shape shape, Place place, const EditKey& k) {
  Opened o = Open(s, shape, state);
  if (!o.program) return;
  PtyProgram& p = *o.program;
  GoTo(p, place, k);
  if (k.insert_mode && s == kTalequarry) p.WaitQuiet(p.Key(VTERM_KEY_INS), 40);
  size_t bytes = 0, bound = 0;
  uint64_t runs = 0;
  std::vector<double> cpus;
  for (auto _ : state) {
    const Screen before = p.Snapshot();
    const VTermPos cursor = p.CursorPos();
    const uint64_t cpu_before = p.CpuNs();
    const uint64_t runs_before = p.Runs();
    const Clock::time_point t = k.ch ? p.Char(k.ch) : p.Key(k.key, k.mod);
    // Long enough for a beep (the keyboard waits while it sounds).
    const Answer a = p.WaitQuiet(t, 130);
    cpus.push_back(static_cast<double>(p.CpuNs() - cpu_before) / 1e6);
    runs += p.Runs() - runs_before;
    state.SetIterationTime(a.seconds);
    bytes += a.bytes;
    bound += LowerBound(before, p.Snapshot(), &cursor);
  }
  state.SetLabel(kNames[s]);
  if (cpus.empty()) return;
  const double n = static_cast<double>(cpus.size());
  const Spread cpu = SpreadOf(cpus);
  state.counters["cpu_ms"] = cpu.median;
  state.counters["bytes"] = static_cast<double>(bytes) / n;
  state.counters["runs"] = static_cast<double>(runs) / n;  // wake-ups a key
  state.counters["lower_bound"] = static_cast<double>(bound) / n;
  Record(KeyTable()[std::string(kShapes[shape]) + " " + kPlaces[place] + " " + k.name][kNames[s]],
         cpus, static_cast<double>(bytes) / n, k.peer, static_cast<double>(runs) / n);
  EndWrapped(p);
}

// 5,000 characters of words, pasted in one bracketed paste at the start of
// the text, in the program's overwrite or insert mode (nano inserts); then
// how long the program takes to answer the next key (Right).
void PasteBench(benchmark::State& state, Subject s, Shape shape, bool insert) {
  std::string words;
  while (words.size() < 5000) words.append(words.empty() ? "" : " ").append("pasted");
  words.resize(5000);
  std::vector<double> cpus, next_key;
  for (auto _ : state) {
    Opened o = Open(s, shape, state);
    if (!o.program) break;
    PtyProgram& p = *o.program;
    if (insert && s == kTalequarry) p.WaitQuiet(p.Key(VTERM_KEY_INS), 40);
    const uint64_t cpu_before = p.CpuNs();
    const Clock::time_point t = p.Send("\x1b[200~" + words + "\x1b[201~");
    const Answer a = p.WaitQuiet(t, 300, 60000);
    cpus.push_back(static_cast<double>(p.CpuNs() - cpu_before) / 1e6);
    state.SetIterationTime(a.seconds);
    next_key.push_back(p.WaitQuiet(p.Key(VTERM_KEY_RIGHT), 130).seconds * 1e3);
  }
  state.SetLabel(kNames[s]);
  if (cpus.empty()) return;
  const Spread cpu = SpreadOf(cpus);
  state.counters["cpu_ms"] = cpu.median;
  state.counters["next_key_ms"] = SpreadOf(next_key).median;
  // nano's row, and the program's beside it in each mode.
  const std::string row = std::string(kShapes[shape]) + " paste_5000";
  if (s == kNano) Record(KeyTable()[row]["nano"], cpus, 0, Peer::kNano);
  else
    Record(KeyTable()[row + (insert ? "_insert" : "_overwrite")][kNames[s]], cpus, 0,
           Peer::kNanoPaste);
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
  Table()["first_frame cpu"][kNames[s]].push_back(static_cast<double>(cpu) / n / 1e6);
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
  Table()["b_full save (Ctrl-Enter)"][kNames[kTalequarry]].push_back(cpus[cpus.size() / 2]);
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
  Table()["listing 230 records to a file (wall)"][cat ? "cat" : "talequarry"].push_back(seconds *
                                                                                        1e3);
  Table()["listing 230 records to a file (cpu)"][cat ? "cat" : "talequarry"].push_back(cpu * 1e3);
}

BENCHMARK(BM_FirstFrame)
    ->DenseRange(0, 2)
    ->Iterations(7)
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
  for (int shape = kSample; shape <= kCascade; ++shape) {
    for (int place = kTop; place <= kMiddle; ++place) {
      for (const EditKey& k : kEditKeys) {
        for (int s = kTalequarry; s <= kNano; ++s) {
          if (!Takes(static_cast<Subject>(s), k)) continue;
          const std::string name = std::string("Key/") + kShapes[shape] + "/" + kPlaces[place] +
                                   "/" + k.name + "/" + kNames[s];
          benchmark::RegisterBenchmark(name.c_str(),
                                       [s, shape, place, &k](benchmark::State& st) {
                                         KeyBench(st, static_cast<Subject>(s),
                                                  static_cast<Shape>(shape),
                                                  static_cast<Place>(place), k);
                                       })
              ->Iterations(kKeysMeasured)
              ->UseManualTime()
              ->Unit(benchmark::kMillisecond);
        }
      }
    }
  }
  // The paste where every text is hard in its own way; the cascade text is
  // left out (a paste there pushes every line for every character).
  for (int shape : {kSample, kFull, kBlankLastColumn, kShortWords}) {
    for (int run = 0; run < 3; ++run) {
      const Subject s = run == 2 ? kNano : kTalequarry;
      const bool insert = run == 1;
      const std::string name = std::string("Paste/") + kShapes[shape] + "/" + kNames[s] +
                               (s == kNano ? ""
                                : insert   ? "/insert"
                                           : "/overwrite");
      benchmark::RegisterBenchmark(name.c_str(),
                                   [s, shape, insert](benchmark::State& st) {
                                     PasteBench(st, s, static_cast<Shape>(shape), insert);
                                   })
          ->Iterations(5)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
}

// The keys side by side: the program's median CPU per key with its
// quartiles, the peers' medians, the figure the key is set against and the
// ratio to it; bytes per key beside the peers'; and how many times a key
// put the program on a processor (1: the key's own wake-up and nothing
// more).
void PrintKeyTable() {
  if (KeyTable().empty()) return;
  std::printf("\n%-44s %22s %8s %8s %8s %6s %8s %8s %8s %5s\n", "cpu ms per key (median)",
              "talequarry [q1-q3]", "less", "nano", "peer", "ratio", "bytes", "less_b", "nano_b",
              "runs");
  std::vector<double> ratios;
  for (const auto& [row, figures] : KeyTable()) {
    auto figure = [&of = figures](const char* name) -> const KeyFigures* {
      const auto it = of.find(name);
      return it == of.end() ? nullptr : &it->second;
    };
    const KeyFigures* tq = figure("talequarry");
    const KeyFigures* less = figure("less");
    const KeyFigures* nano = figure("nano");
    if (!tq) continue;
    // The figure of another row: the program's or a peer's median.
    auto median_of = [](const std::string& other, const char* who) {
      const auto it = KeyTable().find(other);
      if (it == KeyTable().end() || !it->second.count(who)) return -1.0;
      return it->second.at(who).cpu.median;
    };
    double peer = -1;
    switch (tq->peer) {
      case Peer::kNano:
        // nano always inserts: its typed character and Backspace in the
        // insert rows stand for the program's overwrite keys too.
        if (nano) peer = nano->cpu.median;
        else if (const size_t at = row.rfind("_overwrite"); at != std::string::npos)
          peer = median_of(row.substr(0, at) + "_insert", "nano");
        break;
      case Peer::kBest:
        peer = !less   ? (nano ? nano->cpu.median : -1)
               : !nano ? less->cpu.median
                       : std::min(less->cpu.median, nano->cpu.median);
        break;
      case Peer::kOwnTypedChar:
        peer = median_of(row.substr(0, row.rfind(' ')) + " char_overwrite", "talequarry");
        break;
      case Peer::kOwnInsertedChar:
        peer = median_of(row.substr(0, row.rfind(' ')) + " char_insert", "talequarry");
        break;
      case Peer::kNanoPaste: peer = median_of(row.substr(0, row.rfind('_')), "nano"); break;
    }
    char spread[40], cells[5][16];
    std::snprintf(spread, sizeof spread, "%.3f [%.3f-%.3f]", tq->cpu.median, tq->cpu.q1,
                  tq->cpu.q3);
    auto cell = [](char* out, const KeyFigures* f, bool bytes) {
      if (!f) std::snprintf(out, 16, "-");
      else if (bytes) std::snprintf(out, 16, "%.0f", f->bytes);
      else std::snprintf(out, 16, "%.3f", f->cpu.median);
    };
    cell(cells[0], less, false);
    cell(cells[1], nano, false);
    cell(cells[2], tq, true);
    cell(cells[3], less, true);
    cell(cells[4], nano, true);
    std::printf("%-44s %22s %8s %8s %8.3f %6.2f %8s %8s %8s %5.2f\n", row.c_str(), spread, cells[0],
                cells[1], peer, peer > 0 ? tq->cpu.median / peer : 0.0, cells[2], cells[3],
                cells[4], tq->runs);
    if (peer > 0) ratios.push_back(tq->cpu.median / peer);
  }
  if (ratios.empty()) return;
  const Spread all = SpreadOf(ratios);
  const auto at_most_peer =
      std::count_if(ratios.begin(), ratios.end(), [](double r) { return r <= 1; });
  std::printf("\nratio to the peer over %d rows: median %.2f [%.2f-%.2f], %ld at most 1\n", all.n,
              all.median, all.q1, all.q3, static_cast<long>(at_most_peer));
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
      return it == of.end() ? -1.0 : SpreadOf(it->second).median;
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
  tq::bench::PrintKeyTable();
  return 0;
}
