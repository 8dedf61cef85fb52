/*
 * Turns a printer setting into a working Printer in two steps: the text or the chosen source
 * becomes a PrinterDestination, and MakePrinter builds the matching driver from that. When neither
 * the option nor the variable names a destination, the caller gets a forwarding printer that does
 * both steps at its first call and keeps the result. The data fence travels along by move and
 * reaches only the driver that appends to a plain file.
 */
#include "printer/printer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "printer/drivers/print_title.h"
#include "printer/drivers/printer_command.h"
#include "printer/drivers/printer_file.h"
#include "printer/drivers/printer_pdf.h"

namespace tq {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The length test comes first because size() - 4 would wrap round for a shorter path. Only A to Z
// are folded, so the locale plays no part: "List.PDF" matches, and so does a bare ".pdf".
bool EndsInPdf(std::string_view path) {
  if (path.size() < 4) return false;
  std::string end(path.substr(path.size() - 4));
  for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return end == ".pdf";
}

// Quotes are ordinary characters here: "lp  -t 'a b'" gives lp, -t, 'a and b'. Empty or all-blank
// text gives no words.
std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !IsBlank(text[i])) ++i;
    // After trailing blanks i equals start; without this test an empty last argument would be
    // added.
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

// The spooler or the file, chosen when the first job starts: the search of
// PATH for lp is left out of a start that prints nothing.
class FirstJobChoosesPrinter : public Printer {
 public:
  FirstJobChoosesPrinter(PrinterFence fence, std::optional<PaperSize> paper, DevicePrompt prompt,
                         DeviceWatcher* watcher)
      : fence_(std::move(fence)),
        paper_(std::move(paper)),
        prompt_(std::move(prompt)),
        watcher_(watcher) {}

  Outcome Claim() override { return Chosen().Claim(); }
  Outcome Write(std::string_view bytes) override { return Chosen().Write(bytes); }
  Outcome Release() override { return Chosen().Release(); }

 private:
  // The guard matters beyond speed: fence_ is moved out on the first pass, so a second pass would
  // build a printer with a moved-from fence.
  Printer& Chosen() {
    if (!chosen_) {
      const std::string spooler = FindOnPath("lp", std::getenv("PATH"));
      // The option and variable are passed as empty because MakePrinter creates this class only
      // after finding both so.
      chosen_ = MakePrinter(ChoosePrinterDestination("", nullptr, spooler), std::move(fence_),
                            paper_, prompt_, watcher_);
    }
    return *chosen_;
  }

  PrinterFence fence_;
  std::optional<PaperSize> paper_;
  DevicePrompt prompt_;
  DeviceWatcher* watcher_;
  std::unique_ptr<Printer> chosen_;
};

}  // namespace

Outcome PrinterFailure(int error) {
  if (error == 0) return Outcome();
  return Outcome::Errno(error, "PRINTER: " + DeviceErrorText(error));
}

PrinterDestination ParsePrinterDestination(std::string_view dest) {
  PrinterDestination d;
  // Only a bar in the very first position makes a command. pdf stays false for it, so even "|lp"
  // is piped the job's bytes undrawn.
  if (!dest.empty() && dest.front() == '|') {
    d.kind = PrinterDestination::Kind::kCommand;
    d.words = SplitWords(dest.substr(1));
  } else {
    d.kind = PrinterDestination::Kind::kFile;
    d.file = std::string(dest);
    d.pdf = EndsInPdf(dest);
  }
  return d;
}

PrinterDestination ChoosePrinterDestination(const std::string& option, const char* variable,
                                            const std::string& spooler) {
  if (!option.empty()) return ParsePrinterDestination(option);
  if (variable != nullptr && *variable != '\0') return ParsePrinterDestination(variable);
  PrinterDestination d;
  if (!spooler.empty()) {
    d.kind = PrinterDestination::Kind::kCommand;
    d.words = {spooler, "-t", kPrintTitle};
    d.pdf = true;
  } else {
    d.kind = PrinterDestination::Kind::kFile;
    d.file = kPrinterFile;
  }
  return d;
}

std::string FindOnPath(std::string_view name, const char* path) {
  if (path == nullptr) return "";
  std::string_view rest = path;
  while (true) {
    const size_t colon = rest.find(':');
    // With no colon left, substr takes the whole remainder, so the last directory is tried before
    // the loop gives up. "/bin::/opt" tries /bin, then /opt.
    const std::string_view dir = rest.substr(0, colon);
    if (!dir.empty()) {
      std::string candidate(dir);
      candidate += '/';
      candidate += name;
      struct stat st {};
      // A directory can pass the X_OK test too, hence the check for a regular file.
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    if (colon == std::string_view::npos) return "";
    rest.remove_prefix(colon + 1);
  }
}

std::unique_ptr<Printer> MakePrinter(const PrinterDestination& destination, PrinterFence fence,
                                     const std::optional<PaperSize>& paper,
                                     const DevicePrompt& prompt, DeviceWatcher* watcher) {
  const bool command = destination.kind == PrinterDestination::Kind::kCommand;
  // A PDF file is replaced by renaming a new file over its name, which
  // never writes into the file the name led to: no data file can be hit.
  if (destination.pdf && command)
    return PdfPrinter::ToCommand(destination.words, paper, prompt, watcher);
  // Commands that take PDF have already returned above, so this is a file.
  if (destination.pdf) return PdfPrinter::ToFile(destination.file, paper, prompt);
  if (command) return std::make_unique<CommandPrinter>(destination.words, prompt, watcher);
  return std::make_unique<FilePrinter>(destination.file, std::move(fence), prompt, watcher);
}

std::unique_ptr<Printer> MakePrinter(const std::string& option, PrinterFence fence,
                                     const std::optional<PaperSize>& paper,
                                     const DevicePrompt& prompt, DeviceWatcher* watcher) {
  const char* variable = std::getenv(kPrinterVariable);
  // The spooler is looked for only when nothing else was asked for.
  if (option.empty() && (variable == nullptr || *variable == '\0'))
    return std::make_unique<FirstJobChoosesPrinter>(std::move(fence), paper, prompt, watcher);
  // The option or the variable is not empty here, so the empty spooler is never consulted.
  return MakePrinter(ChoosePrinterDestination(option, variable, ""), std::move(fence), paper,
                     prompt, watcher);
}

}  // namespace tq
