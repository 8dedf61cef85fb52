// The program: reads the command-line options, takes the terminal, builds the
// shared state and runs TALEQURY. Every way out ends here, so the terminal
// is always given back before the process exits.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/device_prompt.h"
#include "app/fatal_report.h"
#include "app/printer_watch.h"
#include "app/program.h"
#include "app/sample_hint.h"
#include "app/stop_hint.h"
#include "build_info.h"
#include "files/clock.h"
#include "files/device_error.h"
#include "files/file_io.h"
#include "printer/paper.h"
#include "printer/printer.h"
#include "screen/engine.h"
#include "store/file_declaration.h"
#include "store/file_names.h"
#include "store/myth_file.h"
#include "store/store_format.h"
#include "terminal/terminal_console.h"

namespace {

constexpr const char* kUsage =
    "Usage: talequarry [--printer DEST] [--paper NAME] [--mouse] [--help] [--version]\n"
    "Reads and edits the myth file BIBLE.DAT (with BIBLE.MEM and BIBLE.K01)\n"
    "in the working directory.\n"
    "\n"
    "  --printer DEST  where the listing goes: a file (appended to) or\n"
    "                  '|command' (run without a shell for each listing),\n"
    "                  or FILE.pdf (the listing as PDF pages, replaced)\n"
    "  --paper NAME    the paper PDF pages are drawn on: any paper name\n"
    "                  libpaper knows (a4, letter, legal, a5, ...; paperconf -a\n"
    "                  lists them); by default PAPERSIZE or /etc/papersize\n"
    "  --mouse         clicks choose menu items and place the cursor, the\n"
    "                  wheel moves the list and the form (TALEQUARRY_MOUSE=1)\n"
    "  --help          show this text and exit\n"
    "  --version       show the program's and the data format's version\n"
    "\n";

// The usage text, ending with how to load the sample.
void PrintUsage(std::FILE* out) {
  std::fprintf(out, "%s%s", kUsage, tq::UsageSampleLines().c_str());
}

// Exit status after --help or --version: output that cannot be written is
// a failure like any other.
int Written(const char* what) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "talequarry: cannot write %s: %s\n", what, std::strerror(errno));
  return 1;
}

struct Options {
  std::string printer;
  std::string paper;
  bool mouse = false;
  bool help = false;
  bool version = false;
  std::string error;
};

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--mouse") {
      o.mouse = true;
    } else if (arg == "--printer") {
      if (i + 1 >= argc) {
        o.error = "option --printer needs a destination";
        return o;
      }
      o.printer = argv[++i];
    } else if (arg.starts_with("--printer=")) {
      o.printer = std::string(arg.substr(std::strlen("--printer=")));
    } else if (arg == "--paper") {
      if (i + 1 >= argc) {
        o.error = "option --paper needs a paper name";
        return o;
      }
      o.paper = argv[++i];
    } else if (arg.starts_with("--paper=")) {
      o.paper = std::string(arg.substr(std::strlen("--paper=")));
    } else if (arg.starts_with("-")) {
      o.error = "unknown option '" + std::string(arg) + "'";
      return o;
    } else {
      o.error = "unexpected argument '" + std::string(arg) + "'";
      return o;
    }
  }
  return o;
}

// The answers the options get before the terminal is taken: a wrong option
// or paper name, --help and --version end the run with their exit status.
// Otherwise *paper is the paper named, if one was, and the run goes on. A
// paper named on the command line is checked now; the system's paper is
// looked up only when a listing is first drawn as PDF.
std::optional<int> AnswerBeforeTheTerminal(const Options& options,
                                           std::optional<tq::PaperSize>* paper) {
  if (!options.error.empty()) {
    std::fprintf(stderr, "talequarry: %s\n", options.error.c_str());
    PrintUsage(stderr);
    return 2;
  }
  if (options.help) {
    PrintUsage(stdout);
    return Written("the help text");
  }
  if (!options.paper.empty()) *paper = tq::PaperNamed(options.paper);
  if (!options.paper.empty() && !*paper) {
    std::fprintf(stderr, "talequarry: unknown paper '%s' (a4, letter, ...)\n",
                 options.paper.c_str());
    PrintUsage(stderr);
    return 2;
  }
  if (options.version) {
    std::printf("talequarry %s (data format %d)\n", TQ_VERSION, TQ_DATA_FORMAT_VERSION);
    return Written("the version");
  }
  return std::nullopt;
}

// The terminal, with mouse reports when --mouse or TALEQUARRY_MOUSE=1 asks
// for them; null, said on stderr, when it cannot be taken.
std::unique_ptr<tq::TerminalConsole> TakeTheTerminal(const Options& options) {
  const char* mouse_setting = std::getenv("TALEQUARRY_MOUSE");
  tq::TerminalOptions terminal;
  terminal.mouse =
      options.mouse || (mouse_setting != nullptr && std::string_view(mouse_setting) == "1");
  terminal.on_dying_signal = &tq::EndPrinterCommandNow;
  tq::TerminalStart started = tq::TerminalConsole::Start(terminal);
  if (!started.console) std::fprintf(stderr, "talequarry: %s\n", started.outcome.text().c_str());
  return std::move(started.console);
}

// The printer of the --printer option. The listing never goes into the
// data set's own files, whatever name the destination has, nor into a file
// of any other set (or a temporary of one), known by its content.
std::unique_ptr<tq::Printer> ListingPrinter(const Options& options, const tq::FileNames& names,
                                            const std::optional<tq::PaperSize>& paper,
                                            const tq::DevicePrompt& prompt,
                                            tq::PrinterWatch& watch) {
  return tq::MakePrinter(options.printer,
                         {{names.data, names.memo, names.key},
                          tq::kSetFileProbeBytes,
                          [](std::span<const uint8_t> head) { return tq::IsSetFileContent(head); }},
                         paper, prompt, &watch);
}

// How a run of the procedures ended: the exit status, and the lines of a
// fatal error report to print again once the terminal is given back.
struct RunEnd {
  int status = 0;
  std::string fatal_lines;
};

// Runs TALEQURY; every way out of the procedures comes back here. A fatal
// error's report is drawn on console.
RunEnd RunTheProcedures(tq::Program& program, tq::Console& console, tq::FileSystem& fs) {
  RunEnd end;
  try {
    tq::TALEQURY(program);
  } catch (const tq::ProgramEnd& ended) {
    end.status = ended.status;
  } catch (const tq::FatalFileError& failure) {
    end.fatal_lines = tq::ShowFatalReport(console, fs, program.clock, failure);
    end.status = 255;
  } catch (const tq::DeviceEnd& ended) {
    if (ended.status) {
      end.status = *ended.status;
    } else {
      end.fatal_lines =
          tq::ShowFatalReport(console, fs, program.clock, tq::EndedAtDevicePrompt(ended));
      end.status = 255;
    }
  }
  return end;
}

// Said on stderr once the screen is back: the fatal error's lines, and what
// to do about the file the start stopped at (the stop box only named it).
void SayAfterTheRun(const RunEnd& end, const tq::Program& program, const tq::FileNames& names) {
  if (!end.fatal_lines.empty()) std::fputs(end.fatal_lines.c_str(), stderr);
  if (program.stopped_at_open != 0)
    std::fputs(tq::StopHint(program.stopped_at_open, names, program.stopped_because).c_str(),
               stderr);
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  std::optional<tq::PaperSize> paper;
  if (const std::optional<int> status = AnswerBeforeTheTerminal(options, &paper)) return *status;

  auto console = TakeTheTerminal(options);
  if (!console) return 1;
  tq::Engine engine(*console, TQ_VERSION);
  // Faults of the files and the printer are offered on the screen.
  const tq::DevicePrompt prompt = tq::ScreenDevicePrompt(engine, *console);
  tq::PosixFileSystem fs(prompt);
  tq::MythFile bible(fs, ".", TQ_OWNER_ID);
  const tq::FileNames names =
      tq::BuildFileNames(".", tq::BibleDeclaration().name, tq::BibleDeclaration().key.number);
  // The terminal stays alive while the printer keeps the program waiting.
  tq::PrinterWatch watch(engine, *console);
  const std::unique_ptr<tq::Printer> printer = ListingPrinter(options, names, paper, prompt, watch);
  tq::SystemClock clock;
  tq::Program program{engine, bible, *printer, clock, watch};

  const RunEnd end = RunTheProcedures(program, *console, fs);
  watch.Stop();
  console->Restore();
  SayAfterTheRun(end, program, names);
  return end.status;
}
