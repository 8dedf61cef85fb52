#include "printer/drivers/printer_pdf.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "files/removed_on_signal.h"
#include "printer/drivers/pdf_pages.h"
#include "printer/drivers/printer_command.h"

namespace tq {
namespace {

// Asks until the step succeeds or the answer is fail; 0 or the error.
template <class Step>
int Offered(PrinterFaults& faults, Step step) {
  for (;;) {
    const int error = step();
    if (error == 0) return 0;
    if (error == EINTR) continue;
    if (faults.Offer(error) == PrinterFaults::Answer::kFail) return error;
  }
}

// A temporary file beside the destination, removed again unless it has
// been renamed into place (also when the program ends while it is open,
// by a signal too).
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& destination) {
    const size_t slash = destination.rfind('/');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    prefix_ = destination.substr(0, base) + "." + destination.substr(base) + ".";
  }
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // A new name that nobody else has: never an existing file or a link.
  int Create() {
    for (int tries = 0; tries < 100; ++tries) {
      unsigned char random[6];
      if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
        return errno != 0 ? errno : EIO;
      std::string name = prefix_;
      for (unsigned char r : random) name += "0123456789abcdefghijklmnopqrstuv"[r % 32];
      // Private until it has the mode it is to have (SetMode).
      fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                   0600);
      if (fd_ >= 0) {
        path_ = std::move(name);
        on_signal_.Register(path_);
        return 0;
      }
      if (errno != EEXIST) return errno;
    }
    return EEXIST;
  }
  // The mode of the file it is to replace, so that a listing the user has
  // made private stays so (a link is replaced, not followed: it counts as
  // no file); a new file gets the usual mode for new files.
  int SetMode(const std::string& destination) {
    struct stat old {};
    mode_t mode;
    if (::lstat(destination.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
      mode = old.st_mode & 0777;
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
    return ::fchmod(fd_, mode) == 0 ? 0 : errno;
  }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  int Close() {
    const int result = ::close(fd_) == 0 || errno == EINTR ? 0 : errno;
    fd_ = -1;
    return result;
  }
  void Kept() {
    path_.clear();
    on_signal_.Forget();
  }

 private:
  std::string prefix_;
  std::string path_;
  int fd_ = -1;
  RemovedOnSignal on_signal_;  // forgotten after the destructor's unlink
};

}  // namespace

int ReplaceFile(const std::string& path, std::string_view bytes, PrinterFaults& faults) {
  TemporaryFile temporary(path);
  if (const int e = Offered(faults, [&] { return temporary.Create(); }); e != 0) return e;
  if (const int e = Offered(faults, [&] { return temporary.SetMode(path); }); e != 0) return e;
  size_t done = 0;
  if (const int e = Offered(faults, [&] { return WriteFrom(temporary.fd(), bytes, done); }); e != 0)
    return e;
  // On the disk before the name is, so that the file is never found empty
  // after a crash.
  if (const int e = Offered(faults, [&] { return ::fsync(temporary.fd()) == 0 ? 0 : errno; });
      e != 0)
    return e;
  if (const int e = temporary.Close(); e != 0) {
    faults.Offer(e);
    return e;
  }
  const int renamed = Offered(
      faults, [&] { return ::rename(temporary.path().c_str(), path.c_str()) == 0 ? 0 : errno; });
  if (renamed == 0) temporary.Kept();
  return renamed;
}

std::unique_ptr<PdfPrinter> PdfPrinter::ToFile(std::string path, std::optional<PaperSize> paper,
                                               DevicePrompt prompt, std::string module) {
  return std::unique_ptr<PdfPrinter>(new PdfPrinter(std::move(path), nullptr, std::move(paper),
                                                    std::move(prompt), std::move(module)));
}

std::unique_ptr<PdfPrinter> PdfPrinter::ToCommand(std::vector<std::string> words,
                                                  std::optional<PaperSize> paper,
                                                  const DevicePrompt& prompt,
                                                  DeviceWatcher* watcher, std::string module) {
  return std::unique_ptr<PdfPrinter>(
      new PdfPrinter({}, std::make_unique<CommandPrinter>(std::move(words), prompt, watcher),
                     std::move(paper), prompt, std::move(module)));
}

Outcome PdfPrinter::Claim() {
  job_.clear();
  claimed_ = true;
  return Outcome();
}

Outcome PdfPrinter::Write(std::string_view bytes) {
  if (!claimed_) return PrinterFailure(EBADF);
  job_.append(bytes);
  return Outcome();
}

Outcome PdfPrinter::Release() {
  if (!claimed_) return Outcome();
  claimed_ = false;
  faults_.NewJob();
  // A drawing that fails (the module missing, cairo out of memory) is a
  // printer fault like any other: offered, and drawn again on retry.
  if (!paper_) paper_ = SystemPaper();
  PdfPages document;
  for (;;) {
    document = RenderPdf(job_, *paper_, module_);
    if (document.error == 0 ||
        faults_.Offer(document.error, document.said) == PrinterFaults::Answer::kFail)
      break;
  }
  job_.clear();
  job_.shrink_to_fit();
  if (document.error != 0) return PrinterFailure(document.error);
  if (document.pages == 0) return Outcome();
  if (command_) return PrinterFailure(HandOver(document.pdf));
  return PrinterFailure(ReplaceFile(path_, document.pdf, faults_));
}

int PdfPrinter::HandOver(std::string_view pdf) {
  int result = command_->Claim().error();
  if (result == 0) result = command_->Write(pdf).error();
  const int released = command_->Release().error();
  return result != 0 ? result : released;
}

}  // namespace tq
