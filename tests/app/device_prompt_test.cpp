// The device-error prompt: one letter answers it, anything else beeps, the
// break key shows the stop box over it, and the screen comes back as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "app/device_prompt.h"
#include "files/device_error.h"
#include "screen/engine.h"
#include "store/myth_file.h"
#include "terminal/break_flag.h"
#include "terminal/key_codes.h"
#include "tests/fakes/fake_console.h"

namespace tq {
namespace {

class DevicePromptTest : public ::testing::Test {
 protected:
  // The break flag is not part of the console or engine built for each test, so one left by an
  // earlier test is taken first. Row 12 is filled with a coloured letter so that a screen put back
  // can be told from one merely cleared.
  void SetUp() override {
    TakeBreak();
    for (int c = 1; c <= kScreenCols; ++c) console_.At(12, c) = Cell{'x', 0x1F};
  }

  FakeConsole console_;
  Engine engine_{console_, "1.0"};
  DevicePrompt prompt_ = ScreenDevicePrompt(engine_, console_);
};

TEST_F(DevicePromptTest, LettersAnswerAndTheScreenComesBack) {
  const struct {
    int key;
    DeviceAnswer answer;
  } cases[] = {
      {'r', DeviceAnswer::kRetry},
      {'R', DeviceAnswer::kRetry},
      {'i', DeviceAnswer::kIgnore},
      {'f', DeviceAnswer::kFail},
  };
  for (const auto& c : cases) {
    // This has to be a copy, taken before the prompt draws; a reference would compare the screen
    // with itself.
    const CellGrid before = console_.cells();
    console_.Type(c.key);
    EXPECT_EQ(AskDevice(prompt_, "BIBLE.DAT", ENOSPC), c.answer) << c.key;
    EXPECT_EQ(console_.cells(), before) << c.key;
  }
  EXPECT_TRUE(console_.beeps().empty());
}

// Remembers the screen as it was when each key was read.
class WatchingConsole : public FakeConsole {
 public:
  // The screen is saved before the key is handed over, so it shows what stood there during the
  // wait. Each row ends in a newline, so a phrase is found only if it lies within one row.
  int ReadKey() override {
    std::string screen;
    for (int r = 1; r <= kScreenRows; ++r) screen += Text(r) + "\n";
    seen.push_back(screen);
    return FakeConsole::ReadKey();
  }
  std::vector<std::string> seen;
};

TEST(DevicePrompt, ShowsTheDeviceAndTheAnswersWhileItWaitsAndBeepsAtOtherKeys) {
  WatchingConsole console;
  Engine engine(console, "1.0");
  console.Type({'x', 'f'});
  EXPECT_EQ(AskDevice(ScreenDevicePrompt(engine, console), "PRINTER", EIO), DeviceAnswer::kFail);
  ASSERT_EQ(console.seen.size(), 2u);
  for (const std::string& screen : console.seen) {
    EXPECT_NE(screen.find("Device error on PRINTER"), std::string::npos) << screen;
    EXPECT_NE(screen.find("R Retry   I Ignore   F Fail   E End program"), std::string::npos);
  }
  ASSERT_EQ(console.beeps().size(), 1u);  // for the x
  EXPECT_EQ(console.beeps()[0], (FakeConsole::Beeped{150, 16}));
  for (int r = 1; r <= kScreenRows; ++r)
    EXPECT_EQ(console.Text(r), std::string(kScreenCols, ' ')) << "row " << r;
}

TEST(DevicePrompt, BreakShowsTheStopBoxAndEnterReturnsToThePrompt) {
  TakeBreak();
  WatchingConsole console;
  Engine engine(console, "1.0");
  console.Break();
  console.Type({key::kEnter, 'r'});
  EXPECT_EQ(AskDevice(ScreenDevicePrompt(engine, console), "BIBLE.MEM", EIO), DeviceAnswer::kRetry);
  EXPECT_FALSE(BreakRaised());
  EXPECT_TRUE(console.beeps().empty());
  // Reads: the prompt (break), the stop box (Enter), the prompt again (r).
  ASSERT_EQ(console.seen.size(), 3u);
  EXPECT_NE(console.seen[1].find("Ctrl-Break"), std::string::npos) << console.seen[1];
  EXPECT_NE(console.seen[2].find("Device error on BIBLE.MEM"), std::string::npos);
  EXPECT_EQ(console.seen[2].find("Ctrl-Break"), std::string::npos);
}

// Esc in the stop box ends the program as the box ends it, out through the
// device call that asked as its own end, never through the rooms below as
// the screen's ProgramEnd.
TEST(DevicePrompt, AnEndFromTheStopBoxLeavesAsTheDevicesEnd) {
  TakeBreak();
  FakeConsole console;
  Engine engine(console, "1.0");
  console.Break();
  console.Type(key::kEsc);
  try {
    AskDevice(ScreenDevicePrompt(engine, console), "BIBLE.MEM", EIO);
    FAIL() << "Esc in the stop box must end the program";
  } catch (const DeviceEnd& end) {
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(end.device, "BIBLE.MEM");
  }
}

// A job lp did not take: the cause in words, lp's whole message (over two
// lines when long), what to do, and the answers, in the box's rows.
TEST(DevicePrompt, SpoolerRefusalNamesTheCauseAndTheRemedy) {
  const std::string no_default =
      "/usr/bin/lp: Error - ~/.cups/lpoptions file names default destination that does not "
      "exist.";
  const struct {
    std::string said;
    std::vector<std::string> rows;  // rows 11 on, trimmed
  } cases[] = {
      {no_default,
       {"No default printer is set", "/usr/bin/lp: Error - ~/.cups/lpoptions file names",
        "default destination that does not exist.", "",
        "Set one with: lpoptions -d NAME (lpstat -e names them),",
        "or print to a file: talequarry --printer listing.pdf", "",
        "R Retry   I Ignore   F Fail   E End program", ""}},
      {"lp: Error - Scheduler Not Responding.",
       {"The print service is not running", "lp: Error - Scheduler Not Responding.", "",
        "Start it: systemctl start cups (as root),",
        "or print to a file: talequarry --printer listing.pdf", "",
        "R Retry   I Ignore   F Fail   E End program", ""}},
      {"lp: Destination \"office\" is not accepting jobs.",
       {"The printer does not accept jobs", "lp: Destination \"office\" is not accepting jobs.", "",
        "Let it take jobs: cupsaccept NAME (as root),",
        "or print to a file: talequarry --printer listing.pdf", "",
        "R Retry   I Ignore   F Fail   E End program", ""}},
      {"lp: Error - The printer or class does not exist.",
       {"There is no such printer", "lp: Error - The printer or class does not exist.", "",
        "Choose one with: lpoptions -d NAME,",
        "or print to a file: talequarry --printer listing.pdf", "",
        "R Retry   I Ignore   F Fail   E End program", ""}},
      {"lp: erreur - quelque chose",
       {"The print spooler did not take the listing", "lp: erreur - quelque chose", "",
        "lpstat -t shows the printers' state,",
        "or print to a file: talequarry --printer listing.pdf", "",
        "R Retry   I Ignore   F Fail   E End program", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    WatchingConsole watching;
    Engine engine(watching, "1.0");
    watching.Type('f');
    EXPECT_EQ(AskDevice(ScreenDevicePrompt(engine, watching), "PRINTER", kSpoolerRefused, c.said),
              DeviceAnswer::kFail);
    // The box as it stood when the key was read.
    ASSERT_EQ(watching.seen.size(), 1u);
    std::vector<std::string> rows;
    size_t at = 0;
    for (int r = 1; r <= kScreenRows; ++r) {
      const size_t end = watching.seen[0].find('\n', at);
      const std::string row = watching.seen[0].substr(at, end - at);
      at = end + 1;
      if (r < 11 || r >= 11 + static_cast<int>(c.rows.size())) continue;
      // Inside the frame (columns 12-69), without the blanks around the text.
      const std::string inside = row.substr(11, 58);
      const size_t first = inside.find_first_not_of(' ');
      rows.push_back(first == std::string::npos
                         ? ""
                         : inside.substr(first, inside.find_last_not_of(' ') - first + 1));
    }
    EXPECT_EQ(rows, c.rows);
  }
}

// Another device's long message is wrapped too, at blanks, and cut with
// "..." after two lines.
TEST(DevicePrompt, LongMessageTakesTwoLines) {
  WatchingConsole console;
  Engine engine(console, "1.0");
  console.Type('f');
  std::string said;
  for (int w = 0; w < 40; ++w) {
    char word[8];
    std::snprintf(word, sizeof word, "%sw%02d", w == 0 ? "" : " ", w);
    said += word;
  }
  AskDevice(ScreenDevicePrompt(engine, console), "PRINTER", EIO, said);
  ASSERT_EQ(console.seen.size(), 1u);
  const std::string& screen = console.seen[0];
  EXPECT_NE(screen.find("Device error on PRINTER: Input/output error"), std::string::npos);
  // w00 to w13 fill 55 of the 56 columns; the second line ends in "...".
  const std::string first = said.substr(0, 55), second = said.substr(56, 51) + "...";
  EXPECT_NE(screen.find(first), std::string::npos) << screen;
  EXPECT_EQ(screen.find(said.substr(0, 57)), std::string::npos) << "w14 stays off line one";
  EXPECT_NE(screen.find(second), std::string::npos) << screen;
  EXPECT_EQ(screen.find(said.substr(56, 53)), std::string::npos) << "cut at a blank";
  EXPECT_NE(screen.find("R Retry"), std::string::npos);
}

TEST_F(DevicePromptTest, EndGoesThroughTheFatalReport) {
  console_.Type('e');
  try {
    AskDevice(prompt_, "PRINTER", EIO);
    FAIL() << "End must end the program";
  } catch (const DeviceEnd& end) {
    EXPECT_FALSE(end.status.has_value());
    const FatalFileError f = EndedAtDevicePrompt(end);
    EXPECT_EQ(f.code, kCriticalErrorAbort);
    EXPECT_EQ(f.os_error, EIO);
    EXPECT_EQ(f.heading, "PRINTER");
    EXPECT_EQ(f.file, "PRINTER");
  }
}

}  // namespace
}  // namespace tq
