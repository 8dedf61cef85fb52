// The printer: where jobs go, that every byte arrives unchanged and in
// order, and that faults reach the device-error prompt.
#include "printer/printer.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/device_error.h"
#include "printer/device_wait.h"
#include "printer/drivers/printer_command.h"
#include "printer/drivers/printer_file.h"
#include "tests/temp_dir.h"

namespace tq {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
using testing::WriteScript;
using Kind = PrinterDestination::Kind;

PrinterDestination File(std::string path) { return {Kind::kFile, std::move(path), {}}; }
PrinterDestination Command(std::vector<std::string> words) {
  return {Kind::kCommand, {}, std::move(words)};
}
PrinterDestination Pdf(PrinterDestination d) {
  d.pdf = true;
  return d;
}

TEST(PrinterDestination, OptionOverVariableOverSpoolerOverFile) {
  struct Case {
    std::string option;
    const char* variable;
    std::string spooler;
    PrinterDestination want;
  };
  const Case cases[] = {
      {"out.prn", "env.prn", "/usr/bin/lp", File("out.prn")},
      {"", "env.prn", "/usr/bin/lp", File("env.prn")},
      {"", "", "/usr/bin/lp", Pdf(Command({"/usr/bin/lp", "-t", "Bible TaleQuarry"}))},
      {"", nullptr, "/usr/bin/lp", Pdf(Command({"/usr/bin/lp", "-t", "Bible TaleQuarry"}))},
      {"out.pdf", "env.prn", "/usr/bin/lp", Pdf(File("out.pdf"))},
      {"", "Listing.PDF", "/usr/bin/lp", Pdf(File("Listing.PDF"))},
      {"", "|lp -o raw", "/usr/bin/lp", Command({"lp", "-o", "raw"})},
      {"|cat >x.pdf", "", "/usr/bin/lp", Command({"cat", ">x.pdf"})},
      {"", nullptr, "", File("TALEQUARRY.PRN")},
      {"", "|lpr -P x", "", Command({"lpr", "-P", "x"})},
      {"|cat", "env.prn", "", Command({"cat"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("option '" + c.option + "' variable '" + (c.variable ? c.variable : "(unset)") +
                 "' spooler '" + c.spooler + "'");
    EXPECT_EQ(ChoosePrinterDestination(c.option, c.variable, c.spooler), c.want);
  }
}

TEST(PrinterDestination, CommandSplitAtBlanksWithoutShellMeaning) {
  EXPECT_EQ(ParsePrinterDestination("|  tee\t-a  out;rm  $HOME >x 'a b'  "),
            Command({"tee", "-a", "out;rm", "$HOME", ">x", "'a", "b'"}));
  EXPECT_EQ(ParsePrinterDestination("|"), Command({}));
  // A path keeps its blanks; only a leading bar makes a command.
  EXPECT_EQ(ParsePrinterDestination("my listing.prn"), File("my listing.prn"));
  EXPECT_EQ(ParsePrinterDestination(" |cat"), File(" |cat"));
}

TEST(PrinterDestination, FindsOnlyExecutableFilesOnPath) {
  TempDir a, b;
  WriteFile(a / "lp", "not executable");
  WriteScript(b / "lp", "exit 0\n");
  std::filesystem::create_directory(a / "sub");
  const std::string path = "::" + a.path() + ":" + b.path();
  EXPECT_EQ(FindOnPath("lp", path.c_str()), b / "lp");
  EXPECT_EQ(FindOnPath("sub", path.c_str()), "");
  EXPECT_EQ(FindOnPath("lp", a.path().c_str()), "");
  EXPECT_EQ(FindOnPath("lp", nullptr), "");
}

// Answers the device-error prompt from a script and records what it was
// asked.
class PromptScript {
 public:
  explicit PromptScript(std::deque<DeviceAnswer> answers) : answers_(std::move(answers)) {
    prompt = [this](std::string_view device, int error, std::string_view said) {
      asked.push_back({std::string(device), error, std::string(said)});
      if (answers_.empty()) return DeviceAnswer::kFail;
      const DeviceAnswer a = answers_.front();
      answers_.pop_front();
      return a;
    };
  }
  // For the printer under test.
  operator DevicePrompt() const { return prompt; }

  struct Asked {
    std::string device;
    int error;
    std::string said;  // what the device said about it
  };
  std::vector<Asked> asked;

 private:
  std::deque<DeviceAnswer> answers_;
  DevicePrompt prompt;
};

std::string AllBytes() {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  return all;
}

// A job larger than a block and than a pipe's buffer, in a pattern where a
// lost, doubled or reordered piece shows.
std::string LongJob() {
  std::string job;
  for (int i = 0; job.size() < 300000; ++i) job += std::to_string(i) + "\r\n" + AllBytes();
  return job;
}

// Writes the job in pieces of varying size; every call must succeed.
void PrintJob(Printer& printer, const std::string& job) {
  ASSERT_EQ(printer.Claim().error(), 0);
  for (size_t at = 0, step = 1; at < job.size(); at += step, step = step % 997 + 13)
    ASSERT_EQ(printer.Write(std::string_view(job).substr(at, step)).error(), 0) << "at " << at;
  ASSERT_EQ(printer.Release().error(), 0);
}

TEST(FilePrinter, EachJobIsAppendedUnchanged) {
  TempDir dir;
  const std::string out = dir / "listing.prn";
  WriteFile(out, "before\n");
  auto printer = MakePrinter(File(out));
  PrintJob(*printer, AllBytes());
  PrintJob(*printer, LongJob());
  EXPECT_EQ(ReadFile(out), "before\n" + AllBytes() + LongJob());
}

TEST(CommandPrinter, EachJobGoesToANewRunOfTheCommandUnchanged) {
  TempDir dir;
  // Two words that a shell would take as an expansion and a redirection
  // reach tee as the names of two files.
  const std::string first = dir / "a$HOME", second = dir / "b>c";
  auto printer = MakePrinter(ParsePrinterDestination("|tee -a  " + first + "\t" + second));
  PrintJob(*printer, LongJob());
  PrintJob(*printer, AllBytes());
  EXPECT_EQ(ReadFile(first), LongJob() + AllBytes());
  EXPECT_EQ(ReadFile(second), LongJob() + AllBytes());
  // Nothing else was made: no file "b", no output of a redirection.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            2);
}

TEST(CommandPrinter, FailedRunGoesToThePrompt) {
  TempDir dir;
  WriteScript(dir / "fails", "cat >/dev/null\nexit 3\n");
  // Ignoring a write that did not happen would report it as done, so
  // ignore fails the job as fail does.
  for (const auto& [answer, want] :
       {std::pair{DeviceAnswer::kFail, EIO}, std::pair{DeviceAnswer::kIgnore, EIO}}) {
    PromptScript prompt({answer});
    auto printer = MakePrinter(Command({dir / "fails"}), {}, std::nullopt, prompt);
    ASSERT_EQ(printer->Claim().error(), 0);
    EXPECT_EQ(printer->Write("\r").error(), 0);
    EXPECT_EQ(printer->Release().error(), want);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].device, "PRINTER");
    EXPECT_EQ(prompt.asked[0].error, EIO);
  }
}

TEST(CommandPrinter, RetryGivesANewRunTheWholeJob) {
  TempDir dir;
  // Fails on its first run, copies its input on the second.
  WriteScript(dir / "flaky", "if [ -e " + dir / "ran" + " ]; then cat >>" + dir / "out" +
                                 "; else touch " + dir / "ran" + "; cat >/dev/null; exit 1; fi\n");
  PromptScript prompt({DeviceAnswer::kRetry});
  auto printer = MakePrinter(Command({dir / "flaky"}), {}, std::nullopt, prompt);
  PrintJob(*printer, LongJob());
  EXPECT_EQ(prompt.asked.size(), 1u);
  EXPECT_EQ(ReadFile(dir / "out"), LongJob());
}

TEST(CommandPrinter, ClosedPipeAsksOnceAndDoesNotEndTheProgram) {
  PromptScript prompt({DeviceAnswer::kFail});
  auto printer = MakePrinter(Command({"true"}), {}, std::nullopt, prompt);
  ASSERT_EQ(printer->Claim().error(), 0);
  const std::string job = LongJob();
  int first_error = 0;
  for (size_t at = 0; at < job.size(); at += 1000) {
    const int r = printer->Write(std::string_view(job).substr(at, 1000)).error();
    if (first_error == 0) first_error = r;
  }
  EXPECT_EQ(first_error, EPIPE);
  EXPECT_NE(printer->Release().error(), 0);
  ASSERT_EQ(prompt.asked.size(), 1u);  // the answer stands for the rest of the job
  EXPECT_EQ(prompt.asked[0].error, EPIPE);
}

TEST(CommandPrinter, MissingCommandIsOfferedAtClaim) {
  for (const char* dest : {"|/nonexistent/printer-command", "|"}) {
    SCOPED_TRACE(dest);
    PromptScript prompt({DeviceAnswer::kFail});
    auto printer = MakePrinter(ParsePrinterDestination(dest), {}, std::nullopt, prompt);
    EXPECT_EQ(printer->Claim().error(), ENOENT);
    EXPECT_EQ(printer->Write("\r").error(), ENOENT);  // lost, without asking again
    EXPECT_EQ(printer->Release().error(), ENOENT);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].error, ENOENT);
  }
}

TEST(FilePrinter, FullDiskGoesToThePrompt) {
  PromptScript prompt({DeviceAnswer::kRetry, DeviceAnswer::kFail});
  auto printer = MakePrinter(File("/dev/full"), {}, std::nullopt, prompt);
  ASSERT_EQ(printer->Claim().error(), 0);
  EXPECT_EQ(printer->Write("\r").error(), 0);  // held back until a block is full
  const Outcome released = printer->Release();
  EXPECT_FALSE(released.ok());
  EXPECT_EQ(released.error(), ENOSPC);
  // The fault in the words the prompt gave it.
  EXPECT_EQ(released.text(), "PRINTER: " + DeviceErrorText(ENOSPC));
  ASSERT_EQ(prompt.asked.size(), 2u);  // asked again after a retry
  EXPECT_EQ(prompt.asked[0].device, "PRINTER");
  EXPECT_EQ(prompt.asked[1].error, ENOSPC);
}

TEST(FilePrinter, UnwritablePathGoesToThePromptAtClaim) {
  TempDir dir;
  PromptScript prompt({DeviceAnswer::kIgnore});
  auto printer = MakePrinter(File(dir / "no-such-dir/out.prn"), {}, std::nullopt, prompt);
  // Ignore acts as fail: the job is refused, not reported as printed.
  EXPECT_EQ(printer->Claim().error(), ENOENT);
  EXPECT_EQ(printer->Write("\r").error(), ENOENT);
  ASSERT_EQ(prompt.asked.size(), 1u);
  EXPECT_EQ(prompt.asked[0].error, ENOENT);
}

// A run that neither reads nor ends: its process id in dir/pid.
std::string Stalling(const TempDir& dir) {
  WriteScript(dir / "stalls",
              "echo $$ >" + dir / "pid" + "\necho 'stalls: paper jam' >&2\nexec sleep 60\n");
  return dir / "stalls";
}

// The process in dir/pid has gone (allowing a moment for whoever inherited
// it to reap it).
bool Gone(const TempDir& dir) {
  const pid_t pid = static_cast<pid_t>(std::atol(ReadFile(dir / "pid").c_str()));
  for (int i = 0; i < 200; ++i) {
    if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) return true;
    ::usleep(10000);
  }
  return false;
}

TEST(CommandPrinter, StalledRunIsNotReadyWithWhatItSaid) {
  TempDir dir;
  PromptScript prompt({DeviceAnswer::kRetry, DeviceAnswer::kFail});
  CommandPrinter printer({Stalling(dir)}, 300, prompt);
  ASSERT_EQ(printer.Claim().error(), 0);
  // More than the pipe holds: the hand-over waits, then gives up.
  const std::string job = LongJob();
  int error = 0;
  for (size_t at = 0; at < job.size() && error == 0; at += 4096)
    error = printer.Write(std::string_view(job).substr(at, 4096)).error();
  EXPECT_EQ(error, kDeviceNotReady);
  EXPECT_EQ(printer.Release().error(), kDeviceNotReady);
  ASSERT_EQ(prompt.asked.size(), 2u);  // retry waits again
  for (const auto& a : prompt.asked) {
    EXPECT_EQ(a.error, kDeviceNotReady);
    EXPECT_EQ(a.said, "stalls: paper jam");
  }
  EXPECT_TRUE(Gone(dir)) << "failing the job ends the run";
  EXPECT_EQ(DeviceErrorText(kDeviceNotReady), "not ready");
}

TEST(CommandPrinter, RunThatDoesNotEndAfterItsJobIsNotReady) {
  TempDir dir;
  // Takes the whole job, then neither says anything nor ends.
  WriteScript(dir / "lingers", "echo $$ >" + dir / "pid" + "\ncat >/dev/null\nexec sleep 60\n");
  PromptScript prompt({DeviceAnswer::kFail});
  CommandPrinter printer({dir / "lingers"}, 300, prompt);
  ASSERT_EQ(printer.Claim().error(), 0);
  ASSERT_EQ(printer.Write("\r").error(), 0);
  EXPECT_EQ(printer.Release().error(), kDeviceNotReady);
  ASSERT_EQ(prompt.asked.size(), 1u);
  EXPECT_EQ(prompt.asked[0].said, "");
  EXPECT_TRUE(Gone(dir));
}

TEST(CommandPrinter, WhatAFailedRunLeftBehindIsEndedToo) {
  TempDir dir;
  // Exits at once, leaving behind a process that holds the pipe and does
  // not read it.
  WriteScript(dir / "forks", "exec 3<&0\nsleep 60 0<&3 &\necho $! >" + dir / "pid" + "\nexit 0\n");
  PromptScript prompt({DeviceAnswer::kFail});
  CommandPrinter printer({dir / "forks"}, 300, prompt);
  ASSERT_EQ(printer.Claim().error(), 0);
  const std::string job = LongJob();
  int error = 0;
  for (size_t at = 0; at < job.size() && error == 0; at += 4096)
    error = printer.Write(std::string_view(job).substr(at, 4096)).error();
  EXPECT_EQ(error, kDeviceNotReady);
  EXPECT_EQ(printer.Release().error(), kDeviceNotReady);
  EXPECT_TRUE(Gone(dir));
}

TEST(CommandPrinter, FailedRunShowsItsFirstLineOfOutput) {
  // lp that reads its job first, and lp that refuses a long job before
  // reading any of it (the pipe closes under the writes): both are the
  // spooler's refusal, with its words, not a closed pipe.
  const struct {
    const char* what;
    const char* reads;
    std::string job;
  } cases[] = {{"read first", "cat >/dev/null\n", "\r"}, {"never read", "", LongJob()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteScript(dir / "lp", std::string(c.reads) +
                                "echo\necho 'lp: Error - No default destination.' >&2\n"
                                "echo 'second line'\nexit 1\n");
    PromptScript prompt({DeviceAnswer::kFail});
    CommandPrinter printer({dir / "lp"}, prompt);
    ASSERT_EQ(printer.Claim().error(), 0);
    int error = 0;
    for (size_t at = 0; at < c.job.size() && error == 0; at += 4096)
      error = printer.Write(std::string_view(c.job).substr(at, 4096)).error();
    const int released = printer.Release().error();
    EXPECT_EQ(error == 0 ? released : error, kSpoolerRefused);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].error, kSpoolerRefused);
    EXPECT_EQ(prompt.asked[0].said, "lp: Error - No default destination.");
  }
}

TEST(CommandPrinter, RunStillGoingAtTheEndIsStoppedAfterItsTime) {
  TempDir dir;
  auto printer = std::make_unique<CommandPrinter>(std::vector<std::string>{Stalling(dir)});
  ASSERT_EQ(printer->Claim().error(), 0);
  ASSERT_EQ(printer->Write("cut short\r").error(), 0);
  ::testing::internal::CaptureStderr();
  printer.reset();  // the program ends in the middle of the job
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(Gone(dir));
  EXPECT_NE(said.find("did not end and was stopped"), std::string::npos) << said;
}

TEST(CommandPrinter, NotReadyTimeFromTheVariable) {
  EXPECT_EQ(PrinterNotReadyMs(nullptr), CommandPrinter::kNotReadyMs);
  EXPECT_EQ(CommandPrinter::kNotReadyMs, 30000);
  EXPECT_EQ(PrinterNotReadyMs("5"), 5000);
  EXPECT_EQ(PrinterNotReadyMs("3600"), 3600000);
  for (const char* bad : {"", "0", "-3", "3601", "2s", "x"})
    EXPECT_EQ(PrinterNotReadyMs(bad), CommandPrinter::kNotReadyMs) << bad;
}

TEST(Printer, JobCutShortByTheEndOfTheProgramStillGoesOut) {
  TempDir dir;
  for (const PrinterDestination& dest :
       {File(dir / "file.prn"), Command({"tee", dir / "tee.prn"})}) {
    auto printer = MakePrinter(dest);
    ASSERT_EQ(printer->Claim().error(), 0);
    ASSERT_EQ(printer->Write("half a listing\r").error(), 0);
    printer.reset();  // no Release: the run ended in the middle of the job
  }
  EXPECT_EQ(ReadFile(dir / "file.prn"), "half a listing\r");
  EXPECT_EQ(ReadFile(dir / "tee.prn"), "half a listing\r");
}

// Sets an environment variable for the length of a test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(MakePrinter, ReadsTheVariableAndLooksForTheSpooler) {
  TempDir dir;
  // A stand-in spooler that keeps its arguments and its input.
  WriteScript(dir / "lp",
              "printf '%s|' \"$@\" >" + dir / "args" + "\ncat >>" + dir / "spooled" + "\n");
  ScopedEnv path("PATH", (dir.path() + ":/usr/bin:/bin").c_str());

  {
    ScopedEnv variable("TALEQUARRY_PRINTER", (dir / "env.prn").c_str());
    PrintJob(*MakePrinter(dir / "option.prn"), "option");
    PrintJob(*MakePrinter(""), "variable");
  }
  {
    ScopedEnv variable("TALEQUARRY_PRINTER", nullptr);
    PrintJob(*MakePrinter(""), AllBytes());
  }
  EXPECT_EQ(ReadFile(dir / "option.prn"), "option");
  EXPECT_EQ(ReadFile(dir / "env.prn"), "variable");
  // The spooler is given the job as PDF, with its title (one word) as the
  // only option.
  EXPECT_EQ(ReadFile(dir / "args"), "-t|Bible TaleQuarry|");
  EXPECT_TRUE(ReadFile(dir / "spooled").starts_with("%PDF-"));
}

// A start that never prints never searches PATH: the spooler is looked
// for when the first job is claimed.
TEST(MakePrinter, LooksForTheSpoolerWhenTheFirstJobStarts) {
  TempDir dir;
  ScopedEnv path("PATH", (dir.path() + ":/usr/bin:/bin").c_str());
  ScopedEnv variable("TALEQUARRY_PRINTER", nullptr);
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  auto printer = MakePrinter("");
  WriteScript(dir / "lp", "cat >>" + dir / "spooled" + "\n");
  PrintJob(*printer, AllBytes());
  std::filesystem::current_path(cwd);
  EXPECT_TRUE(ReadFile(dir / "spooled").starts_with("%PDF-"));
  EXPECT_FALSE(std::filesystem::exists(dir / "TALEQUARRY.PRN"));
}

TEST(MakePrinter, WithoutSpoolerWritesTalequarryPrnInTheWorkingDirectory) {
  TempDir dir;
  ScopedEnv path("PATH", dir.path().c_str());  // no lp on it
  ScopedEnv variable("TALEQUARRY_PRINTER", "");
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  PrintJob(*MakePrinter(""), "first\r");
  PrintJob(*MakePrinter(""), "second\f");
  std::filesystem::current_path(cwd);
  EXPECT_EQ(ReadFile(dir / "TALEQUARRY.PRN"), "first\rsecond\f");
}

}  // namespace
}  // namespace tq

namespace tq {
namespace {

// Waits as the program's watcher does, counting the waits; `pending` is
// a Ctrl-Esc the user typed meanwhile, until the printer forgets it.
class CountingWatcher : public DeviceWatcher {
 public:
  explicit CountingWatcher(bool cancel_pending = false) : pending(cancel_pending) {}
  bool Wait(std::span<pollfd> fds, int timeout_ms) override {
    ++waits;
    ::poll(fds.data(), fds.size(), timeout_ms);
    return false;
  }
  bool CancelPending() const override { return pending; }
  void ForgetCancel() override { pending = false; }
  std::atomic<int> waits = 0;
  std::atomic<bool> pending;
};

// With Ctrl-Esc pending, a run that has taken nothing for a second is not
// ready at once, not after its whole time (a minute here): the prompt comes
// while the run still sleeps before reading. Retry forgets the Ctrl-Esc and
// waits on until the run takes the job; fail keeps it and ends the run.
TEST(CommandPrinter, PendingCancelOffersNotReadyOnceNothingIsTakenForASecond) {
  for (const DeviceAnswer answer : {DeviceAnswer::kRetry, DeviceAnswer::kFail}) {
    SCOPED_TRACE(answer == DeviceAnswer::kFail ? "fail" : "retry");
    TempDir dir;
    WriteScript(dir / "late", "echo $$ >" + dir / "pid" + "\nsleep 3\n: >" + dir / "reading" +
                                  "\ncat >" + dir / "out" + "\n");
    CountingWatcher watcher(true);
    std::vector<bool> reading_when_asked;
    const DevicePrompt prompt = [&](std::string_view, int error, std::string_view) {
      EXPECT_EQ(error, kDeviceNotReady);
      reading_when_asked.push_back(std::filesystem::exists(dir / "reading"));
      return answer;
    };
    CommandPrinter printer({dir / "late"}, 60000, prompt, &watcher);
    ASSERT_EQ(printer.Claim().error(), 0);
    ASSERT_EQ(printer.Write("\r").error(), 0);
    const int released = printer.Release().error();
    EXPECT_EQ(reading_when_asked, std::vector<bool>{false});
    if (answer == DeviceAnswer::kRetry) {
      EXPECT_EQ(released, 0);
      EXPECT_FALSE(watcher.pending);
      EXPECT_EQ(ReadFile(dir / "out"), "\r");
    } else {
      EXPECT_EQ(released, kDeviceNotReady);
      EXPECT_TRUE(watcher.pending);
      EXPECT_TRUE(Gone(dir));
    }
  }
}

// A device that takes bytes only while someone reads them: the slave side
// of a pseudo-terminal in raw mode (a printer off line, or holding its
// flow control, while nobody reads the master).
struct StalledDevice {
  StalledDevice() {
    EXPECT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
  }
  ~StalledDevice() {
    ::close(master);
    ::close(slave);
  }
  // Reads the master until `want` bytes have come (or it fails).
  size_t Drain(size_t want) const {
    size_t got = 0;
    char buffer[65536];
    while (got < want) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    return got;
  }
  int master = -1, slave = -1;
  char name[256] = {};
};

// A device that stops taking bytes does not freeze the program: the
// printer waits through the watcher, and after the not-ready time offers
// "not ready"; fail ends the job, retry waits again and the job goes out
// whole once the device takes bytes again. With Ctrl-Esc pending, a second
// without a byte taken is enough (the not-ready time is a minute), and
// fail keeps the Ctrl-Esc for the listing.
TEST(FilePrinter, DeviceThatTakesNothingIsWaitedForThenNotReady) {
  const std::string job(1 << 20, 'x');  // far more than the device holds
  const struct {
    const char* what;
    DeviceAnswer answer;
    int not_ready_ms;
    bool cancel_pending;
  } cases[] = {{"fail", DeviceAnswer::kFail, 300, false},
               {"retry", DeviceAnswer::kRetry, 300, false},
               {"Ctrl-Esc pending, fail", DeviceAnswer::kFail, 60000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DeviceAnswer answer = c.answer;
    StalledDevice device;
    CountingWatcher watcher(c.cancel_pending);
    std::future<size_t> drained;
    std::vector<int> asked;
    const DevicePrompt prompt = [&](std::string_view, int error, std::string_view) {
      asked.push_back(error);
      // The device goes on taking bytes, as when paper is put in.
      if (answer == DeviceAnswer::kRetry)
        drained = std::async(std::launch::async, [&] { return device.Drain(job.size()); });
      return answer;
    };
    FilePrinter printer(device.name, {}, c.not_ready_ms, prompt, &watcher);
    auto printed = std::async(std::launch::async, [&] {
      EXPECT_EQ(printer.Claim().error(), 0);
      const int written = printer.Write(job).error();
      const int released = printer.Release().error();
      return written != 0 ? written : released;
    });
    if (printed.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "the printer is blocked on the device";
      device.Drain(job.size());  // lets it go
    }
    const int result = printed.get();
    EXPECT_GT(watcher.waits.load(), 0);
    EXPECT_EQ(asked, std::vector<int>{kDeviceNotReady});
    EXPECT_EQ(watcher.pending, c.cancel_pending);
    if (answer == DeviceAnswer::kFail) {
      EXPECT_EQ(result, kDeviceNotReady);
    } else {
      EXPECT_EQ(result, 0);
      ASSERT_TRUE(drained.valid());
      EXPECT_EQ(drained.get(), job.size());
    }
  }
}

}  // namespace
}  // namespace tq
