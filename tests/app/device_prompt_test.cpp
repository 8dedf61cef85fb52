// The device-error prompt: one letter answers it, anything else beeps, the
// break key shows the stop box over it, and the screen comes back as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "app/device_prompt.h"
#include "platform/break_flag.h"
#include "platform/device_error.h"
#include "platform/key_codes.h"
#include "screen/engine.h"
#include "store/myth_file.h"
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

  // Members are initialised in this order: the engine needs the console, and the prompt needs the
  // engine.
  FakeConsole console_;
  Engine engine_{console_, "1.0"};
  DevicePrompt prompt_ = ScreenDevicePrompt(engine_);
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
  // The x is refused with a beep and the prompt waits again, so there are two waits and both must
  // show the full text.
  console.Type({'x', 'f'});
  EXPECT_EQ(AskDevice(ScreenDevicePrompt(engine), "PRINTER", EIO), DeviceAnswer::kFail);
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
  EXPECT_EQ(AskDevice(ScreenDevicePrompt(engine), "BIBLE.MEM", EIO), DeviceAnswer::kRetry);
  // The break must be used up by the stop box; left raised, it would still be pending after the
  // prompt had been answered.
  EXPECT_FALSE(BreakRaised());
  EXPECT_TRUE(console.beeps().empty());
  // Reads: the prompt (break), the stop box (Enter), the prompt again (r).
  ASSERT_EQ(console.seen.size(), 3u);
  EXPECT_NE(console.seen[1].find("Ctrl-Break"), std::string::npos) << console.seen[1];
  EXPECT_NE(console.seen[2].find("Device error on BIBLE.MEM"), std::string::npos);
  // The box must be gone from the third screen, not just have the prompt drawn around it.
  EXPECT_EQ(console.seen[2].find("Ctrl-Break"), std::string::npos);
}

// Answering E gives no DeviceAnswer: AskDevice throws, and the exception carries the device name
// as its heading and the errno it was called with. FAIL covers a normal return.
TEST_F(DevicePromptTest, EndGoesThroughTheFatalReport) {
  console_.Type('e');
  try {
    AskDevice(prompt_, "PRINTER", EIO);
    FAIL() << "End must end the program";
  } catch (const FatalFileError& f) {
    EXPECT_EQ(f.code, kCriticalErrorAbort);
    EXPECT_EQ(f.os_error, EIO);
    EXPECT_EQ(f.heading, "PRINTER");
  }
}

}  // namespace
}  // namespace tq
