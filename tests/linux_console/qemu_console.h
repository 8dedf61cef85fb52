// The built program on the Linux console: tty1 of a Debian kernel booted
// under QEMU (KVM where it works, else plain emulation) from a busybox
// initramfs that holds the program, the data tool, their libraries, a data
// set and the keymap a Debian system loads at boot. Keys go in through the
// emulator's keyboard (the monitor's sendkey), as scancodes through the
// guest's keyboard driver; the screen comes back from /dev/vcsa1 in the
// guest (code page 437 characters, attribute bytes and the cursor, shown
// or not), read over a second serial port that runs one shell command a
// line.
//
//   tq::console::QemuConsole vm;
//   ASSERT_TRUE(vm.Boot("@KEY A\n..."));
//   ASSERT_TRUE(vm.Expect([](const Screen& s) { ... }, "the menu"));
//   vm.Keys({"down", "ctrl-ret"});
//   std::string out;
//   ASSERT_TRUE(vm.Run("talequarry-data dump /data", &out));
//
// Every wait has a deadline (TQ_CONSOLE_TIMEOUT_MS, default 30 s), paid
// only on failure.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tq::console {

// /dev/vcsa1: the console's cells and its cursor (1-based here).
struct Screen {
  int rows = 0, cols = 0;
  int cursor_row = 0, cursor_col = 0;
  std::vector<uint8_t> chars, attrs;  // row by row
  uint8_t Char(int row, int col) const { return chars[Index(row, col)]; }
  uint8_t Attr(int row, int col) const { return attrs[Index(row, col)]; }
  // The characters of row `row` from column `first` to `last`, as ASCII
  // ('#' for a byte outside it).
  std::string Text(int row, int first, int last) const;
  // The whole screen as text with the cursor's place, for a failure message.
  std::string Picture() const;

 private:
  size_t Index(int row, int col) const { return static_cast<size_t>((row - 1) * cols + (col - 1)); }
};

// Why the console tests cannot run here (no kernel in /boot, a missing
// tool), or empty when they can.
std::string MissingForConsole();

class QemuConsole {
 public:
  QemuConsole();
  ~QemuConsole();  // stops the emulator, removes the files
  QemuConsole(const QemuConsole&) = delete;
  QemuConsole& operator=(const QemuConsole&) = delete;

  // Loads SOURCE (the data tool's format) as the data set, builds the
  // initramfs and boots; returns once the program has been started on tty1
  // and the guest answers commands.
  ::testing::AssertionResult Boot(std::string_view source);
  // Whether the emulator runs on KVM (after Boot).
  bool kvm() const { return kvm_; }

  // Key names as the monitor's sendkey knows them ("ret", "ctrl-ret",
  // "shift-tab", "f1", "a"), one after the other.
  ::testing::AssertionResult Keys(const std::vector<std::string>& keys);
  // Runs a shell command in the guest; *out gets what it printed.
  ::testing::AssertionResult Run(const std::string& command, std::string* out);
  // Reads the console's screen now.
  ::testing::AssertionResult Read(Screen* screen);
  // Waits until `check` returns an empty string for the screen (else it
  // says what is wrong), reading the screen again and again.
  ::testing::AssertionResult Expect(const std::function<std::string(const Screen&)>& check,
                                    std::string_view what);

 private:
  ::testing::AssertionResult Start(bool kvm);
  void Stop();
  ::testing::AssertionResult ReadUntil(std::string_view marker, int timeout_ms, std::string* got);

  std::string dir_;  // temporary folder: the initramfs, sockets, logs
  pid_t qemu_ = -1;
  int command_fd_ = -1;  // the guest's second serial port
  int monitor_fd_ = -1;
  std::string pending_;  // read from the guest, not yet taken
  bool kvm_ = false;
};

}  // namespace tq::console
