// Screen readers and braille displays follow the terminal's cursor, also
// while it is hidden, to know where the focus is: the program rests it on
// what awaits the key (the highlighted menu item, the list's bar, a pause
// field, the prompt of the stop box) and shows it in the form's text.
#include <gtest/gtest.h>

#include <string>

#include "tests/program/harness.h"
#include "tests/program/screens.h"

namespace tq::e2e {
namespace {

::testing::AssertionResult HiddenAt(Session& s, int row, int col, std::string_view what) {
  auto at = s.ExpectThat(
      [&] { return !s.cursor_visible() && s.cursor_row() == row && s.cursor_col() == col; }, what);
  if (!at)
    at << "; the cursor is at row " << s.cursor_row() << ", column " << s.cursor_col()
       << (s.cursor_visible() ? ", shown" : ", hidden");
  return at;
}

TEST(FocusCursor, HiddenCursorRestsOnWhatAwaitsTheKey) {
  Session s;
  ASSERT_TRUE(StartAtMenu(s));
  // The menu's items: "Enter Bible TaleQuarry", "Print Bible TaleQuarry",
  // "Quit", each from its first letter.
  EXPECT_TRUE(HiddenAt(s, 12, 30, "on the first item"));
  s.Press(Key::kDown);
  EXPECT_TRUE(HiddenAt(s, 14, 30, "on the second item"));
  s.Press(Key::kDown);
  EXPECT_TRUE(HiddenAt(s, 16, 38, "on Quit"));
  s.Press(Key::kUp);
  s.Press(Key::kUp);
  EXPECT_TRUE(HiddenAt(s, 12, 30, "on the first item again"));

  // The stop box: on its prompt, and back on the item after it.
  s.SendBytes("\x03");  // Ctrl-C
  ASSERT_TRUE(ExpectStopBox(s, "Ctrl-Break"));
  EXPECT_TRUE(HiddenAt(s, 15, 19, "on the stop box's prompt"));
  s.Press(Key::kEnter);
  EXPECT_TRUE(HiddenAt(s, 12, 30, "on the first item after the stop box"));

  // The about screen waits in its pause field.
  s.Press(Key::kF1);
  ASSERT_TRUE(s.ExpectScreen(AboutRect(13), 0x1F, AboutPicture(true)));
  EXPECT_TRUE(HiddenAt(s, 23, 61, "on the about screen's pause field"));
  s.Press(Key::kEnter);
  EXPECT_TRUE(HiddenAt(s, 12, 30, "on the first item after the about screen"));

  // The list: on its bar, which moves with Down.
  s.Press(Key::kEnter);
  EXPECT_TRUE(HiddenAt(s, 15, 42, "on the list's bar"));
  s.Press(Key::kDown);
  EXPECT_TRUE(HiddenAt(s, 16, 42, "on the bar's second line"));
  // The form shows its own cursor in the text.
  s.Press(Key::kEnter);
  ASSERT_TRUE(s.ExpectThat([&] { return s.cursor_visible(); }, "the form's cursor shown"));
}

}  // namespace
}  // namespace tq::e2e
