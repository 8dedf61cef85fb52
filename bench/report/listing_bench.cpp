// The listing of the largest myth file the key allows (230 records: every
// byte value but the small letters, which fold onto the capitals; every
// memo line filled), printed to a file and through a command, against cat
// of the same number of bytes to the same place. Run it to compare:
//   Listing/file         with  Cat/file
//   Listing/command      with  Cat/command ("|tee -a OUT", against cat piped
//                        into the same tee)
// The /polling variants check the keyboard with a real poll(2) after every
// line, as the terminal does; the others use the in-memory console.
//
// The same listing as PDF pages (A4), against paps, which draws text into
// PostScript with Pango, given the same pages as UTF-8 text in the same
// font at the same size and margins, with ps2pdf for a PDF of it:
//   Pdf/render           the byte stream drawn as PDF, in memory
//   Pdf/listing          RPT_E into a .pdf destination, file replaced
//   Paps/ps              paps TEXT >OUT.ps
//   Paps/pdf             paps TEXT | ps2pdf - OUT.pdf
// Their times are CPU time (user and system, of this process for Pdf/*, of
// the child processes for Paps/*), and file_bytes is the document's size.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/printer_watch.h"
#include "app/program.h"
#include "files/clock.h"
#include "files/file_io.h"
#include "printer/drivers/pdf_pages.h"
#include "printer/drivers/printer_pdf.h"
#include "printer/paper.h"
#include "printer/printer.h"
#include "screen/engine.h"
#include "store/file_set.h"
#include "store/myth_file.h"
#include "tests/fakes/fake_console.h"
#include "tests/report/sheet_text.h"
#include "tests/temp_dir.h"

extern char** environ;

namespace tq {
namespace {

constexpr const char* kOwner = "BNCH";

// The in-memory console, except that the key-waiting test asks the kernel
// about a pipe that never has a key in it, at most once a millisecond, as
// the terminal's test does.
class PollingConsole : public FakeConsole {
 public:
  PollingConsole() {
    if (::pipe(fds_) != 0) std::abort();
  }
  ~PollingConsole() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  bool KeyWaiting() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const int64_t now = static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
    if (now - last_look_us_ < 1000) return false;
    last_look_us_ = now;
    pollfd p{fds_[0], POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }

 private:
  int fds_[2];
  int64_t last_look_us_ = 0;
};

struct Fixture {
  Fixture() {
    char pattern[] = "/tmp/tq-bench-report-XXXXXX";
    dir = ::mkdtemp(pattern);
    std::vector<LoadRecord> records;
    for (int c = 0; c < 256; ++c) {
      if (c >= 'a' && c <= 'z') continue;
      LoadRecord r{static_cast<uint8_t>(c), {}};
      for (int i = 0; i < kMemoLength; ++i)
        r.memo[i] = static_cast<uint8_t>(i % kMemoLineWidth == 0 ? '*' : 33 + (c + i) % 220);
      records.push_back(r);
    }
    const FileStatus written = WriteNewFileSet(fs, dir, kOwner, records, false);
    if (!written.ok()) {
      std::fprintf(stderr, "cannot write the myth file: %s\n", written.text().c_str());
      std::abort();
    }
    count = records.size();
    out = dir + "/listing.prn";
    source = dir + "/source.prn";
    // The source for cat: the same bytes the listing sends.
    MythFile bible(fs, dir, kOwner);
    bible.Open();
    FakeConsole console;
    Engine engine(console, "bench");
    auto printer = MakePrinter(PrinterDestination{PrinterDestination::Kind::kFile, source, {}});
    SystemClock clock;
    PrinterWatch watch{engine, console};
    Program p{engine, bible, *printer, clock, watch};
    RPT_E(p);
  }
  ~Fixture() { std::filesystem::remove_all(dir); }

  PosixFileSystem fs;
  std::string dir, out, source;
  size_t count = 0;
};

Fixture& TheFixture() {
  static Fixture f;
  return f;
}

void Truncate(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) ::close(fd);
}

template <class Console>
void Listing(benchmark::State& state, bool command) {
  Fixture& f = TheFixture();
  MythFile bible(f.fs, f.dir, kOwner);
  bible.Open();
  Console console;
  Engine engine(console, "bench");
  auto printer = MakePrinter(
      command ? PrinterDestination{PrinterDestination::Kind::kCommand, {}, {"tee", "-a", f.out}}
              : PrinterDestination{PrinterDestination::Kind::kFile, f.out, {}});
  SystemClock clock;
  PrinterWatch watch{engine, console};
  Program p{engine, bible, *printer, clock, watch};
  for (auto _ : state) {
    Truncate(f.out);
    RPT_E(p);
  }
  const auto bytes = std::filesystem::file_size(f.out);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["records"] = static_cast<double>(f.count);
  state.counters["pages"] = p.page_number;
  state.counters["bytes"] = static_cast<double>(bytes);
  if (bytes != std::filesystem::file_size(f.source)) state.SkipWithError("listing differs");
}

pid_t Spawn(std::vector<std::string> words, int in, int out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void Wait(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// cat SOURCE >OUT
void CatToFile(benchmark::State& state) {
  Fixture& f = TheFixture();
  for (auto _ : state) {
    const int out = ::open(f.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Wait(Spawn({"cat", f.source}, -1, out));
    ::close(out);
  }
  state.SetBytesProcessed(
      static_cast<int64_t>(state.iterations() * std::filesystem::file_size(f.source)));
}

// cat SOURCE | tee -a OUT >/dev/null, OUT emptied first
void CatToCommand(benchmark::State& state) {
  Fixture& f = TheFixture();
  for (auto _ : state) {
    Truncate(f.out);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t cat = Spawn({"cat", f.source}, -1, fds[1]);
    ::close(fds[1]);
    const pid_t tee = Spawn({"tee", "-a", f.out}, fds[0], null);
    ::close(fds[0]);
    ::close(null);
    Wait(cat);
    Wait(tee);
  }
  state.SetBytesProcessed(
      static_cast<int64_t>(state.iterations() * std::filesystem::file_size(f.source)));
}

// CPU seconds used so far by this process or by its waited-for children.
double CpuSeconds(int who) {
  rusage u{};
  ::getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

const std::string& ListingBytes() {
  static const std::string bytes = testing::ReadFile(TheFixture().source);
  return bytes;
}

void PdfRender(benchmark::State& state) {
  const PaperSize a4 = *PaperNamed("a4");
  PdfPages doc;
  for (auto _ : state) {
    const double before = CpuSeconds(RUSAGE_SELF);
    doc = RenderPdf(ListingBytes(), a4);
    benchmark::DoNotOptimize(doc.pdf.data());
    state.SetIterationTime(CpuSeconds(RUSAGE_SELF) - before);
  }
  state.counters["pages"] = doc.pages;
  state.counters["file_bytes"] = static_cast<double>(doc.pdf.size());
  if (doc.error != 0 || doc.pages == 0) state.SkipWithError("no PDF drawn");
}

void PdfListing(benchmark::State& state) {
  Fixture& f = TheFixture();
  MythFile bible(f.fs, f.dir, kOwner);
  bible.Open();
  FakeConsole console;
  Engine engine(console, "bench");
  const std::string out = f.dir + "/listing.pdf";
  auto printer = PdfPrinter::ToFile(out, *PaperNamed("a4"));
  SystemClock clock;
  PrinterWatch watch{engine, console};
  Program p{engine, bible, *printer, clock, watch};
  for (auto _ : state) {
    const double before = CpuSeconds(RUSAGE_SELF);
    RPT_E(p);
    state.SetIterationTime(CpuSeconds(RUSAGE_SELF) - before);
  }
  if (!std::filesystem::exists(out)) {
    state.SkipWithError("no PDF file written");
    return;
  }
  state.counters["pages"] = p.page_number;
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(out));
}

// The listing's pages as text for paps: UTF-8, a form feed between pages
// (one after the last would give paps an empty page more).
std::string PapsText() {
  Fixture& f = TheFixture();
  const std::string path = f.dir + "/listing.txt";
  std::string text;
  for (const std::string& sheet : testing::SheetTexts(ListingBytes()))
    text += (text.empty() ? "" : "\f") + sheet;
  testing::WriteFile(path, text);
  return path;
}

// paps in the font and size the PDF pages are drawn in.
std::vector<std::string> PapsCommand(const std::string& text) {
  const PdfPages doc = RenderPdf(ListingBytes(), *PaperNamed("a4"));
  return {"paps", "--paper=a4", "--font=DejaVu Sans Mono " + std::to_string(doc.font_size), text};
}

void Paps(benchmark::State& state, bool pdf) {
  if (FindOnPath("paps", std::getenv("PATH")).empty() ||
      (pdf && FindOnPath("ps2pdf", std::getenv("PATH")).empty())) {
    state.SkipWithError("paps or ps2pdf is not installed");
    return;
  }
  Fixture& f = TheFixture();
  const std::vector<std::string> paps = PapsCommand(PapsText());
  const std::string out = f.dir + (pdf ? "/paps.pdf" : "/paps.ps");
  for (auto _ : state) {
    const double before = CpuSeconds(RUSAGE_CHILDREN);
    const int file = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (!pdf) {
      Wait(Spawn(paps, -1, file));
    } else {
      int fds[2];
      if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
      const pid_t drawer = Spawn(paps, -1, fds[1]);
      ::close(fds[1]);
      const pid_t converter = Spawn({"ps2pdf", "-", out}, fds[0], null);
      ::close(fds[0]);
      Wait(drawer);
      Wait(converter);
    }
    ::close(file);
    ::close(null);
    state.SetIterationTime(CpuSeconds(RUSAGE_CHILDREN) - before);
  }
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(out));
  if (!pdf) {
    size_t pages = 0;
    const std::string ps = testing::ReadFile(out);
    for (size_t at = 0; (at = ps.find("\n%%Page:", at)) != std::string::npos; ++at) ++pages;
    state.counters["pages"] = static_cast<double>(pages);
  }
}

void PapsPs(benchmark::State& s) { Paps(s, false); }
void PapsPdf(benchmark::State& s) { Paps(s, true); }

void ListingToFile(benchmark::State& s) { Listing<FakeConsole>(s, false); }
void ListingToFilePolling(benchmark::State& s) { Listing<PollingConsole>(s, false); }
void ListingToCommand(benchmark::State& s) { Listing<FakeConsole>(s, true); }
void ListingToCommandPolling(benchmark::State& s) { Listing<PollingConsole>(s, true); }

BENCHMARK(ListingToFile)->Name("Listing/file")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ListingToFilePolling)
    ->Name("Listing/file/polling")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(CatToFile)->Name("Cat/file")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ListingToCommand)->Name("Listing/command")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ListingToCommandPolling)
    ->Name("Listing/command/polling")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(CatToCommand)->Name("Cat/command")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PdfRender)->Name("Pdf/render")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(PdfListing)->Name("Pdf/listing")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(PapsPs)->Name("Paps/ps")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
// ps2pdf takes minutes over the whole listing: one run is enough.
BENCHMARK(PapsPdf)->Name("Paps/pdf")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
}  // namespace tq

BENCHMARK_MAIN();
