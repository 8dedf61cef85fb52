// The program on the Linux console (TERM=linux, the VGA font, the keymap a
// Debian system loads), typed at through the emulator's keyboard: the menu
// drawn in code page 437 lines and the PC colours, Down and Shift-Tab, the
// break key's box, F1,
// the list, a form stored with Ctrl-Enter (the console reports Ctrl with
// the key) and one left with Ctrl-Esc, the hidden cursor on the focus, and
// a clean console after the end (no alternate screen there).
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "tests/linux_console/qemu_console.h"

namespace tq::console {
namespace {

constexpr const char* kThree =
    "@KEY C\nThe third record.\n"
    "@KEY A\nThe first record.\n"
    "@KEY B\nThe second record.\n";

struct CellIs {
  int row, col;
  uint8_t ch, attr;  // ch 0: any character
};

// Empty when every cell is as listed and the cursor where it is expected
// (row 0: anywhere).
std::string Check(const Screen& s, const std::vector<CellIs>& cells, int cursor_row = 0,
                  int cursor_col = 0) {
  std::ostringstream wrong;
  for (const CellIs& c : cells) {
    if ((c.ch != 0 && s.Char(c.row, c.col) != c.ch) || s.Attr(c.row, c.col) != c.attr) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "cell %d,%d is %02X in %02X, not %02X in %02X; ", c.row, c.col,
                    s.Char(c.row, c.col), s.Attr(c.row, c.col), c.ch, c.attr);
      wrong << buf;
    }
  }
  if (cursor_row != 0 && (s.cursor_row != cursor_row || s.cursor_col != cursor_col))
    wrong << "the cursor is at " << s.cursor_row << "," << s.cursor_col << ", not " << cursor_row
          << "," << cursor_col;
  return wrong.str();
}

// The main menu with item 1 (row 12) or 2 (row 14) lit: its double-line
// frame (╔ ═ ║ in code page 437), white on cyan, the item in black on grey,
// the black screen beside it; the hidden cursor on the lit item's first
// letter.
std::string Menu(const Screen& s, int lit) {
  const uint8_t item1 = lit == 1 ? 0x70 : 0x3F, item2 = lit == 2 ? 0x70 : 0x3F;
  const std::string wrong = Check(s,
                                  {{2, 21, 0xC9, 0x3F},
                                   {2, 30, 0xCD, 0x3F},
                                   {9, 21, 0xBA, 0x3F},
                                   {3, 22, ' ', 0x3F},
                                   {12, 30, 'E', item1},
                                   {12, 51, 'y', item1},
                                   {14, 30, 'P', item2},
                                   {14, 14, ' ', 0x07},
                                   {1, 1, ' ', 0x07}},
                                  lit == 1 ? 12 : 14, 30);
  if (!wrong.empty()) return wrong;
  if (s.Text(12, 30, 51) != "Enter Bible TaleQuarry") return "no \"Enter Bible TaleQuarry\"";
  return {};
}

// The record list (rows 13-17, columns 20-61, black on grey) with its bar,
// grey on black, on line 1 (row 15); the hidden cursor on the bar.
std::string List(const Screen& s) {
  return Check(s, {{13, 20, 0xC9, 0x70}, {14, 30, ' ', 0x70}, {15, 42, 0, 0x07}}, 15, 42);
}

TEST(LinuxConsole, MenuListFormAndACleanEnd) {
  const std::string missing = MissingForConsole();
  if (!missing.empty()) GTEST_SKIP() << "Linux console test skipped: " << missing;
  QemuConsole vm;
  ASSERT_TRUE(vm.Boot(kThree));
  std::printf("the guest runs on %s\n", vm.kvm() ? "KVM" : "plain emulation (TCG)");

  ASSERT_TRUE(vm.Expect([](const Screen& s) { return Menu(s, 1); }, "the menu"));
  ASSERT_TRUE(vm.Keys({"down"}));
  ASSERT_TRUE(vm.Expect([](const Screen& s) { return Menu(s, 2); }, "Down lights item 2"));
  ASSERT_TRUE(vm.Keys({"shift-tab"}));
  ASSERT_TRUE(vm.Expect([](const Screen& s) { return Menu(s, 1); }, "Shift-Tab lights item 1"));
  // Ctrl-C: the stop box, the hidden cursor on its prompt (row 15 from
  // column 19); Enter goes on.
  ASSERT_TRUE(vm.Keys({"ctrl-c"}));
  ASSERT_TRUE(vm.Expect(
      [](const Screen& s) {
        if (s.Text(15, 19, 43) != "Press Esc to quit program") return std::string("no prompt");
        return Check(s, {}, 15, 19);
      },
      "Ctrl-C shows the stop box"));
  ASSERT_TRUE(vm.Keys({"ret"}));
  ASSERT_TRUE(vm.Expect([](const Screen& s) { return Menu(s, 1); }, "Enter closes it"));
  // F1: the about screen in white on blue over the menu, waiting in its
  // pause field (row 23, column 61); Enter closes it.
  ASSERT_TRUE(vm.Keys({"f1"}));
  ASSERT_TRUE(vm.Expect(
      [](const Screen& s) {
        return Check(s, {{13, 13, 0xC9, 0x1F}, {14, 14, ' ', 0x1F}, {22, 30, 0, 0x1F}}, 23, 61);
      },
      "F1 shows the about screen"));
  ASSERT_TRUE(vm.Keys({"ret"}));
  ASSERT_TRUE(vm.Expect([](const Screen& s) { return Menu(s, 1); }, "Enter closes it"));

  // The list, A's form (all cyan), "x" over its first letter, Ctrl-Enter.
  auto form = [](const Screen& s) {
    return Check(s, {{1, 1, 0xC9, 0x3F}, {14, 30, 0, 0x3F}, {24, 79, 0, 0x3F}});
  };
  ASSERT_TRUE(vm.Keys({"ret"}));
  ASSERT_TRUE(vm.Expect(List, "Enter opens the list"));
  ASSERT_TRUE(vm.Keys({"ret"}));
  ASSERT_TRUE(vm.Expect(form, "Enter opens the form"));
  ASSERT_TRUE(vm.Keys({"x", "ctrl-ret"}));
  ASSERT_TRUE(vm.Expect(List, "Ctrl-Enter stores and closes the form"));
  // Again, typed text and Ctrl-Esc: closed without writing.
  ASSERT_TRUE(vm.Keys({"ret"}));
  ASSERT_TRUE(vm.Expect(form, "Enter opens the form again"));
  ASSERT_TRUE(vm.Keys({"j", "u", "n", "k", "ctrl-esc"}));
  ASSERT_TRUE(vm.Expect(List, "Ctrl-Esc closes the form"));
  ASSERT_TRUE(vm.Keys({"esc"}));
  ASSERT_TRUE(vm.Expect([](const Screen& s) { return Menu(s, 1); }, "Esc returns to the menu"));
  ASSERT_TRUE(vm.Keys({"esc"}));

  // The end: the console blank in its default colours, the cursor on row
  // 1, column 1, where the shell's prompt goes next.
  ASSERT_TRUE(vm.Expect(
      [](const Screen& s) {
        std::vector<CellIs> all;
        for (int r = 1; r <= s.rows; ++r)
          for (int c = 1; c <= s.cols; ++c) all.push_back({r, c, ' ', 0x07});
        const std::string wrong = Check(s, all, 1, 1);
        return wrong.substr(0, 400);
      },
      "a clean console after the end"));
  // The screen is clean before the program has exited (a sanitizer build
  // still checks for leaks then): its status is awaited, for up to 20 s.
  std::string out;
  ASSERT_TRUE(
      vm.Run("i=0; while [ ! -e /tmp/status ] && [ $i -lt 200 ]; do usleep 100000; "
             "i=$((i + 1)); done; cat /tmp/status /tmp/stderr",
             &out));
  EXPECT_EQ(out, "0\n");
  ASSERT_TRUE(vm.Run("talequarry-data dump /data", &out));
  EXPECT_EQ(out,
            "@KEY A\nxhe first record.\n@KEY B\nThe second record.\n@KEY C\nThe third record.\n");
}

}  // namespace
}  // namespace tq::console
