// The myth file at its largest (a record for every distinct key value,
// every memo full) on the real file system: opening it, with and without
// rebuilding the key file, against reading the same bytes plainly; bytes
// written and syncs per add, rewrite and delete; peak resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "files/file_io.h"
#include "store/file_set.h"
#include "store/myth_file.h"
#include "store/store_format.h"

namespace {

constexpr const char* kOwner = "BNCH";

// Counts what goes to the disk.
class CountingFs : public tq::PosixFileSystem {
 public:
  tq::Outcome Write(int handle, uint64_t offset, std::span<const uint8_t> data) override {
    bytes += data.size();
    ++writes;
    return PosixFileSystem::Write(handle, offset, data);
  }
  tq::Outcome Sync(int handle) override {
    ++syncs;
    return PosixFileSystem::Sync(handle);
  }
  tq::Outcome SyncDir(const std::string& dir) override {
    ++syncs;
    return PosixFileSystem::SyncDir(dir);
  }
  void Reset() { bytes = writes = syncs = 0; }
  uint64_t bytes = 0, writes = 0, syncs = 0;
};

std::vector<uint8_t> FullKeys() {
  std::vector<uint8_t> keys;
  for (int c = 0; c < 256; ++c) {
    if (c < 'a' || c > 'z') keys.push_back(static_cast<uint8_t>(c));
  }
  return keys;  // 230 distinct key values
}

const std::string& LargestSet() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/tq-store-bench-XXXXXX";
    const std::string d = mkdtemp(pattern);
    // Written by a child process, so that building the records does not
    // count in this process's peak resident memory.
    const pid_t child = fork();
    if (child == 0) {
      std::mt19937 random(7);
      std::vector<tq::LoadRecord> records;
      for (uint8_t key : FullKeys()) {
        tq::LoadRecord r{key, {}};
        for (auto& c : r.memo) c = static_cast<uint8_t>(0x21 + random() % 0xDE);
        records.push_back(r);
      }
      tq::PosixFileSystem fs;
      _exit(tq::WriteNewFileSet(fs, d, kOwner, records, false).ok() ? 0 : 1);
    }
    int status = 1;
    if (child < 0 || waitpid(child, &status, 0) != child || status != 0) std::abort();
    std::atexit([] { std::filesystem::remove_all(LargestSet()); });
    return d;
  }();
  return dir;
}

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Peak resident memory of this process with the largest file open and
// read through once (measured first, before the other benchmarks).
void BM_PeakResidentMemory(benchmark::State& state) {
  tq::PosixFileSystem fs;
  tq::MythFile f(fs, LargestSet(), kOwner);
  for (auto _ : state) {
    f.Open();
    f.SetToStartOfKey();
    while (!f.Eof()) f.Next();
    f.Close();
  }
  f.Open();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["max_rss_kib"] = static_cast<double>(usage.ru_maxrss);
}
BENCHMARK(BM_PeakResidentMemory)->Unit(benchmark::kMillisecond);

// Reading the three files' bytes, nothing else.
double PlainRead(tq::FileSystem& fs, const std::string& dir) {
  static std::vector<uint8_t> buffer(8 << 20);
  const auto start = std::chrono::steady_clock::now();
  for (const char* name : {"/BIBLE.DAT", "/BIBLE.MEM", "/BIBLE.K01"}) {
    int handle = -1;
    if (!fs.OpenReadOnly(dir + name, handle).ok()) std::abort();
    uint64_t size = 0;
    if (!fs.Size(handle, size).ok()) std::abort();
    size_t got = 0;
    if (!fs.Read(handle, 0, std::span<uint8_t>(buffer.data(), size), got).ok()) std::abort();
    fs.Close(handle);
  }
  return Seconds(start);
}

void BM_OpenVersusPlainRead(benchmark::State& state) {
  const std::string& dir = LargestSet();
  tq::PosixFileSystem fs;
  double open_s = 0, read_s = 0;
  for (auto _ : state) {
    tq::MythFile f(fs, dir, kOwner);
    const auto start = std::chrono::steady_clock::now();
    f.Open();
    open_s += Seconds(start);
    if (f.ErrorCode() != 0) state.SkipWithError("open failed");
    f.Close();
    read_s += PlainRead(fs, dir);
  }
  state.counters["open_ms"] = 1e3 * open_s / state.iterations();
  state.counters["read_ms"] = 1e3 * read_s / state.iterations();
  state.counters["ratio"] = open_s / read_s;
}
BENCHMARK(BM_OpenVersusPlainRead)->Unit(benchmark::kMillisecond);

// Open, then read every record (as the listing does): every memo text is
// deciphered and its tag checked.
void BM_OpenAndReadAllVersusPlainRead(benchmark::State& state) {
  const std::string& dir = LargestSet();
  tq::PosixFileSystem fs;
  double open_s = 0, read_s = 0;
  for (auto _ : state) {
    tq::MythFile f(fs, dir, kOwner);
    const auto start = std::chrono::steady_clock::now();
    f.Open();
    f.SetToStartOfKey();
    while (!f.Eof()) f.Next();
    open_s += Seconds(start);
    if (f.ErrorCode() != 0) state.SkipWithError("read failed");
    f.Close();
    read_s += PlainRead(fs, dir);
  }
  state.counters["open_read_ms"] = 1e3 * open_s / state.iterations();
  state.counters["read_ms"] = 1e3 * read_s / state.iterations();
  state.counters["ratio"] = open_s / read_s;
}
BENCHMARK(BM_OpenAndReadAllVersusPlainRead)->Unit(benchmark::kMillisecond);

void BM_OpenWithRebuildVersusPlainRead(benchmark::State& state) {
  const std::string& dir = LargestSet();
  CountingFs fs;
  double open_s = 0, read_s = 0;
  for (auto _ : state) {
    unlink((dir + "/BIBLE.K01").c_str());
    tq::MythFile f(fs, dir, kOwner);
    fs.Reset();
    const auto start = std::chrono::steady_clock::now();
    f.Open();
    if (f.ErrorCode() == tq::kKeyFileMustBeRebuilt) f.RebuildKey();
    open_s += Seconds(start);
    if (f.ErrorCode() != 0) state.SkipWithError("rebuild failed");
    f.Close();
    read_s += PlainRead(fs, dir);
  }
  state.counters["open_ms"] = 1e3 * open_s / state.iterations();
  state.counters["read_ms"] = 1e3 * read_s / state.iterations();
  state.counters["ratio"] = open_s / read_s;
  state.counters["syncs"] = static_cast<double>(fs.syncs);
}
BENCHMARK(BM_OpenWithRebuildVersusPlainRead)->Unit(benchmark::kMillisecond);

// One operation on the largest file: bytes written and syncs it costs.
void Report(benchmark::State& state, const CountingFs& fs, uint64_t ops) {
  state.counters["bytes_per_op"] = static_cast<double>(fs.bytes) / ops;
  state.counters["writes_per_op"] = static_cast<double>(fs.writes) / ops;
  state.counters["syncs_per_op"] = static_cast<double>(fs.syncs) / ops;
  state.counters["stored_record_bytes"] = static_cast<double>(tq::kMemoSlotBytes);
}

void BM_Rewrite(benchmark::State& state) {
  CountingFs fs;
  tq::MythFile f(fs, LargestSet(), kOwner);
  f.Open();
  uint64_t ops = 0;
  fs.Reset();
  for (auto _ : state) {
    f.Get(1 + ops % 230);
    f.memo()[ops % tq::kMemoLength] ^= 1;
    f.Put();
    if (f.ErrorCode() != 0) state.SkipWithError("rewrite failed");
    ++ops;
  }
  Report(state, fs, ops);
}
BENCHMARK(BM_Rewrite)->Unit(benchmark::kMillisecond);

void BM_DeleteAndAdd(benchmark::State& state) {
  CountingFs fs;
  tq::MythFile f(fs, LargestSet(), kOwner);
  f.Open();
  const bool add = state.range(0) == 1;
  uint64_t ops = 0, bytes = 0, writes = 0, syncs = 0;
  for (auto _ : state) {
    const uint32_t record = 1 + ops % 230;
    f.Get(record);
    fs.Reset();
    f.Delete();  // the file is full: a record must go before one comes
    if (!add) bytes += fs.bytes, writes += fs.writes, syncs += fs.syncs;
    fs.Reset();
    f.Add();
    if (add) bytes += fs.bytes, writes += fs.writes, syncs += fs.syncs;
    if (f.ErrorCode() != 0) state.SkipWithError("add failed");
    ++ops;
  }
  fs.bytes = bytes, fs.writes = writes, fs.syncs = syncs;
  Report(state, fs, ops);
}
BENCHMARK(BM_DeleteAndAdd)->Arg(0)->ArgName("add")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteAndAdd)->Arg(1)->ArgName("add")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
