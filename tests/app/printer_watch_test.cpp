// The watch over the printer's waits: keys typed meanwhile are read and
// lost, Ctrl-Esc among them is kept for the listing once, and a stopped
// watch leaves the terminal alone.
#include "app/printer_watch.h"

#include <gtest/gtest.h>

#include "files/device_error.h"
#include "screen/engine.h"
#include "terminal/break_flag.h"
#include "terminal/key_codes.h"
#include "tests/fakes/fake_console.h"

namespace tq {
namespace {

class PrinterWatchTest : public ::testing::Test {
 protected:
  void SetUp() override { TakeBreak(); }

  FakeConsole console_;
  Engine engine_{console_, "1.0"};
  PrinterWatch watch_{engine_, console_};
};

TEST_F(PrinterWatchTest, CtrlEscIsKeptOnceAndOtherKeysAreLost) {
  console_.Type({'a', key::kCtrlEsc, 'b'});
  EXPECT_FALSE(watch_.Wait({}, 10));
  EXPECT_EQ(console_.keys_left(), 0u);
  // The printer sees it pending until the listing takes it.
  EXPECT_TRUE(watch_.CancelPending());
  EXPECT_TRUE(watch_.TakeCancel());
  EXPECT_FALSE(watch_.CancelPending());
  EXPECT_FALSE(watch_.TakeCancel());

  console_.Type({'c', 'd'});
  watch_.Wait({}, 10);
  EXPECT_FALSE(watch_.TakeCancel());
}

TEST_F(PrinterWatchTest, ForgetCancelDropsAnEarlierCtrlEsc) {
  console_.Type(key::kCtrlEsc);
  watch_.Wait({}, 10);
  watch_.ForgetCancel();
  EXPECT_FALSE(watch_.TakeCancel());
}

// Enter in the program-stop box goes on waiting; Esc ends the program, out
// through the printer as the device's end, not the screen's ProgramEnd.
TEST_F(PrinterWatchTest, TheStopBoxGoesOnOrEndsAsTheDevicesEnd) {
  RaiseBreak();
  console_.Type(key::kEnter);
  EXPECT_TRUE(watch_.Wait({}, 10)) << "the user was asked";
  RaiseBreak();
  console_.Type(key::kEsc);
  try {
    watch_.Wait({}, 10);
    FAIL() << "Esc in the stop box must end the program";
  } catch (const DeviceEnd& end) {
    EXPECT_EQ(end.device, "PRINTER");
    EXPECT_EQ(end.status, 0);
  }
}

TEST_F(PrinterWatchTest, StoppedWatchOnlyWaits) {
  console_.Type(key::kCtrlEsc);
  watch_.Stop();
  EXPECT_FALSE(watch_.Wait({}, 0));
  EXPECT_EQ(console_.keys_left(), 1u);
  EXPECT_FALSE(watch_.TakeCancel());
}

}  // namespace
}  // namespace tq
