// The fatal error report: its lines in the box, in the log file and in the
// text returned for the terminal after it is given back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/fatal_report.h"
#include "build_info.h"
#include "files/file_io.h"
#include "store/myth_file.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_console.h"
#include "tests/fakes/sim_fs.h"
#include "tests/temp_dir.h"

namespace tq {
namespace {

// The test runs in a fresh directory, as the program runs in its data
// directory, so that the log file lands there.
class InTempDir {
 public:
  InTempDir() { std::filesystem::current_path(dir_.path()); }
  ~InTempDir() { std::filesystem::current_path(old_); }

 private:
  testing::TempDir dir_;
  std::filesystem::path old_ = std::filesystem::current_path();
};

std::string Screen(const FakeConsole& c) {
  std::string s;
  for (int r = 1; r <= kScreenRows; ++r) s += c.Text(r) + "\n";
  return s;
}

// The report on console, through files, at the fake clock's time.
std::string Report(FileSystem& files, FakeConsole& console, const FatalFileError& failure) {
  FakeClock clock;
  return ShowFatalReport(console, files, clock, failure);
}

TEST(FatalReport, BoxLogAndTextCarryTheSameLines) {
  InTempDir here;
  PosixFileSystem files;
  std::ofstream("TALEQUARRY.LOG") << "an earlier report\n";
  FakeConsole console;
  FakeClock clock({{2026, 12, 31}, 23, 5, 9});
  console.Type('x');  // the key that lets the box go
  const std::string text = ShowFatalReport(
      console, files, clock, FatalFileError("ERROR IN NEXT", kInvalidMemoFile, 5, "BIBLE.DAT"));

  const std::string screen = Screen(console);
  EXPECT_NE(screen.find("Program Halt"), std::string::npos);
  EXPECT_NE(screen.find("ERROR IN NEXT"), std::string::npos);
  EXPECT_NE(screen.find("ERROR CODE:60 INVALID MEMO FILE"), std::string::npos);
  EXPECT_NE(screen.find("DOS ERROR :5 "), std::string::npos);
  EXPECT_EQ(console.keys_left(), 0u);
  EXPECT_LT(console.Ticks(), 5u) << "the key ends the wait at once";

  std::ifstream log("TALEQUARRY.LOG");
  std::stringstream logged;
  logged << log.rdbuf();
  const std::string lines = logged.str();
  EXPECT_EQ(lines.rfind("an earlier report\n", 0), 0u) << "appended, not replaced";
  // Dated by the clock: month, day, two-digit year, time, all zero-padded.
  EXPECT_NE(lines.find("Bible TaleQuarry " TQ_VERSION "  12/31/26 23:05:09\n"), std::string::npos);
  EXPECT_NE(lines.find("ERROR IN NEXT\nERROR CODE:60 INVALID MEMO FILE\nDOS ERROR :5 "),
            std::string::npos);
  // The same lines, after a heading, for the restored terminal.
  EXPECT_EQ(text, "Program Halt\n" + lines.substr(std::string("an earlier report\n").size()));
}

TEST(FatalReport, SystemNumberEqualToTheCodeShowsZero) {
  InTempDir here;
  PosixFileSystem files;
  FakeConsole console;
  console.Type('x');
  const std::string text =
      Report(files, console, FatalFileError("BIBLE.DAT", kFileNotFound, 2, "BIBLE.DAT"));
  EXPECT_NE(text.find("ERROR CODE:2 FILE NOT FOUND\nDOS ERROR :0 \n"), std::string::npos) << text;
}

// Through the files and the console it is given: the log lands in them,
// and with no key the box waits its ten seconds of console time.
TEST(FatalReport, WithoutAKeyTheBoxGoesAfterTenSeconds) {
  test::SimFs files;
  FakeConsole console;
  const std::string text =
      Report(files, console, FatalFileError("ERROR IN NEXT", kInvalidMemoFile, 5, "BIBLE.DAT"));
  EXPECT_GE(console.Ticks(), 182u);
  EXPECT_LT(console.Ticks(), 186u);
  const std::vector<uint8_t> log = files.Contents("TALEQUARRY.LOG");
  EXPECT_EQ("Program Halt\n" + std::string(log.begin(), log.end()), text);
}

TEST(FatalReport, ALogThatCannotBeWrittenIsSaidAfterTheLines) {
  struct Case {
    int fail_at;  // 0: the create, 1: the write
    int error;
    const char* why;
  };
  // EINVAL from the open is what a FIFO or device under the name gives.
  for (const Case& c : {Case{0, EINVAL, "not a regular file"}, Case{1, EINVAL, "Invalid argument"},
                        Case{1, ENOSPC, "No space left on device"}}) {
    SCOPED_TRACE(c.why);
    test::SimFs files;
    files.fail_at = c.fail_at;
    files.fail_errno = c.error;
    FakeConsole console;
    console.Type('x');
    const std::string text =
        Report(files, console, FatalFileError("BIBLE.DAT", kFileNotFound, 2, "BIBLE.DAT"));
    EXPECT_NE(text.find("ERROR CODE:2 FILE NOT FOUND\nDOS ERROR :0 \n"
                        "talequarry: TALEQUARRY.LOG not written: " +
                        std::string(c.why) + "\n"),
              std::string::npos)
        << text;
    EXPECT_NE(Screen(console).find("Program Halt"), std::string::npos);
  }
}

}  // namespace
}  // namespace tq
