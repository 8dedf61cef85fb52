// Finding a word in the largest set (a record for every one of the 230
// distinct key values, every memo 200 full lines of words), as the record
// list's find and the data tool's grep do it, each against what a user
// would run without them: talequarry-data dump DIR | grep -c WORD. The
// word is only in the last record in key order, so each of them deciphers
// and searches every record. Two sets: words of random letters, and the
// hostile one, every word a start of the word in mixed case ("nINev"), so
// that nearly every position begins a match that fails late. The three are
// timed in turn in each iteration and the ratios to the pipe taken there;
// their medians and quartiles are reported. The resident memory of grep
// and dump shows that grep holds one record at a time where dump holds
// the set.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/list_find.h"
#include "files/file_io.h"
#include "store/file_set.h"
#include "store/myth_file.h"

extern char** environ;

namespace {

constexpr const char* kOwner = "BNCH";
constexpr const char* kWord = "Nineveh";

std::vector<uint8_t> FullKeys() {
  std::vector<uint8_t> keys;
  for (int c = 0; c < 256; ++c) {
    if (c < 'a' || c > 'z') keys.push_back(static_cast<uint8_t>(c));
  }
  return keys;  // 230 distinct key values, in key order
}

enum class Words { kRandom, kNearMisses };

// A word of len letters: random ones, or the first len of kWord in a case
// chosen at random.
void PutWord(Words kind, int len, std::mt19937& random, uint8_t* at) {
  for (int i = 0; i < len; ++i) {
    if (kind == Words::kRandom) {
      at[i] = static_cast<uint8_t>('a' + random() % 26);
    } else {
      const char c = kWord[i];
      at[i] = static_cast<uint8_t>(random() % 2 != 0 ? c | 0x20 : c & ~0x20);
    }
  }
}

// Every memo full: words of 2 to 9 letters (2 to 6 near misses), wrapped to
// lines of 76; the word is on the last line of the last record.
std::string WriteLargestSet(Words kind) {
  char pattern[] = "/tmp/tq-find-bench-XXXXXX";
  const std::string d = mkdtemp(pattern);
  // Written by a child process: a child's peak memory counts from the
  // memory of the process it was started from, so this one stays small.
  const pid_t child = fork();
  if (child != 0) {
    int status = 1;
    if (child < 0 || waitpid(child, &status, 0) != child || status != 0) std::abort();
    return d;
  }
  std::mt19937 random(11);
  const int longest = kind == Words::kRandom ? 9 : 6;
  std::vector<tq::LoadRecord> records;
  for (uint8_t key : FullKeys()) {
    tq::LoadRecord r{key, {}};
    r.memo.fill(' ');
    for (int line = 0; line < tq::kMemoLines; ++line) {
      int col = 0;
      for (;;) {
        const int len = 2 + static_cast<int>(random() % static_cast<unsigned>(longest - 1));
        if (col + len > tq::kMemoLineWidth) break;
        PutWord(kind, len, random,
                r.memo.data() + static_cast<size_t>(line * tq::kMemoLineWidth + col));
        col += len + 1;
      }
    }
    records.push_back(r);
  }
  const std::string word = kWord;
  std::copy(word.begin(), word.end(),
            records.back().memo.begin() + (tq::kMemoLines - 1) * tq::kMemoLineWidth);
  tq::PosixFileSystem fs;
  _exit(tq::WriteNewFileSet(fs, d, kOwner, records, false).ok() ? 0 : 1);
}

const std::string& LargestSet(Words kind) {
  static const std::string sets[] = {WriteLargestSet(Words::kRandom),
                                     WriteLargestSet(Words::kNearMisses)};
  // Registered once the names are made, so that it runs before they are
  // destroyed at exit.
  static const bool removed_at_exit = std::atexit([] {
                                        for (const std::string& dir : sets)
                                          std::filesystem::remove_all(dir);
                                      }) == 0;
  (void)removed_at_exit;
  return sets[static_cast<int>(kind)];
}

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

struct Run {
  double seconds = 0;
  long max_rss_kib = 0;
};

// Runs argv with standard output to /dev/null; its time and peak memory.
Run Spawn(const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::abort();
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
    std::abort();
  posix_spawn_file_actions_destroy(&actions);
  return Run{Seconds(start), usage.ru_maxrss};
}

Run DumpPipeGrep(const std::string& dir) {
  const std::string line = std::string("'") + TQ_BENCH_DATA_TOOL + "' --owner " + kOwner +
                           " dump " + dir + " | grep -c " + kWord;
  return Spawn({"/bin/sh", "-c", line});
}

// The record list's find: from the first record on, in key order.
Run ListFind(tq::FileSystem& fs, const std::string& dir) {
  const auto start = std::chrono::steady_clock::now();
  tq::MythFile f(fs, dir, kOwner);
  f.Open();
  f.SetToStartOfKey();
  f.Next();
  const auto found = tq::FindInRecords(f, tq::FindWords(kWord), f.Pointer(), f.initial());
  if (!found) std::abort();
  f.Close();
  return Run{Seconds(start), 0};
}

// Medians and quartiles of a run of figures.
struct Spread {
  double median = 0, q1 = 0, q3 = 0;
};
Spread SpreadOf(std::vector<double> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v[v.size() / 4], v[(v.size() * 3) / 4]};
}

void Report(benchmark::State& state, const std::string& name, const std::vector<double>& v) {
  const Spread sp = SpreadOf(v);
  state.counters[name] = sp.median;
  state.counters[name + "_q1"] = sp.q1;
  state.counters[name + "_q3"] = sp.q3;
}

void BM_FindAndGrepVersusDumpPipedIntoGrep(benchmark::State& state) {
  const std::string& dir = LargestSet(static_cast<Words>(state.range(0)));
  tq::PosixFileSystem fs;
  std::vector<double> pipe_ms, grep_ratio, find_ratio;
  long grep_rss = 0, dump_rss = 0;
  for (auto _ : state) {
    const double pipe = DumpPipeGrep(dir).seconds;
    const Run grep = Spawn({TQ_BENCH_DATA_TOOL, "--owner", kOwner, "grep", kWord, dir});
    const double find = ListFind(fs, dir).seconds;
    pipe_ms.push_back(1e3 * pipe);
    grep_ratio.push_back(grep.seconds / pipe);
    find_ratio.push_back(find / pipe);
    grep_rss = std::max(grep_rss, grep.max_rss_kib);
    dump_rss =
        std::max(dump_rss, Spawn({TQ_BENCH_DATA_TOOL, "--owner", kOwner, "dump", dir}).max_rss_kib);
  }
  state.SetLabel(state.range(0) == 0 ? "random words" : "near misses");
  Report(state, "pipe_ms", pipe_ms);
  Report(state, "grep_ratio", grep_ratio);
  Report(state, "find_ratio", find_ratio);
  state.counters["grep_max_rss_kib"] = static_cast<double>(grep_rss);
  state.counters["dump_max_rss_kib"] = static_cast<double>(dump_rss);
}
BENCHMARK(BM_FindAndGrepVersusDumpPipedIntoGrep)
    ->Arg(static_cast<int>(Words::kRandom))
    ->Arg(static_cast<int>(Words::kNearMisses))
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
