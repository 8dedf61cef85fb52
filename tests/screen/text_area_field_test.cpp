#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "screen/engine.h"
#include "screen_fixture.h"
#include "terminal/key_codes.h"

namespace tq::test {
namespace {

// The engine's side of the text-area field: entering it through accept,
// the last output position, display and store fields, alerted keys,
// complete mode and leaving backwards.
struct TextAreaFieldTest : EngineTest {
  TextAreaFieldTest() : memo(15200, ' ') {
    memo[0] = 'a';
    memo[76] = 'b';  // line 2
    d.colour = Attr(0x3F);
    TextAreaOptions options;
    options.word_wrap = true;
    options.start = TextAreaOptions::Start::kOverwrite;
    d.elements = {StopField({.row = 1, .col = 33}),
                  TextAreaField({.row = 5,
                                 .col = 3,
                                 .rows = 20,
                                 .cols = 76,
                                 .var = memo.data(),
                                 .len = memo.size(),
                                 .colour = Attr(0x3F),
                                 .edit_attr = 0x3F,
                                 .options = options}),
                  StopField({.row = 5, .col = 79})};
  }
  std::vector<uint8_t> memo;
  ScreenDesc d;
};

TEST_F(TextAreaFieldTest, DisplayEnterAlertAndStore) {
  auto w = e.Open(d);
  e.DisplayFields();
  EXPECT_EQ(con.Text(5, 3, 4), "a ");
  EXPECT_EQ(con.Text(6, 3, 3), "b");
  EXPECT_EQ(con.AttrAt(24, 78), 0x3F);
  e.Alert(key::kF1);
  e.Accept();
  EXPECT_EQ(e.FieldCompleted(), 1);
  con.Type({'X', key::kF1});
  e.Accept();
  EXPECT_EQ(e.FieldCompleted(), 2);
  EXPECT_EQ(e.LastKey(), key::kF1);
  EXPECT_EQ(memo[0], 'a');  // an alerted key stores nothing
  EXPECT_EQ(e.last_output().row, 5);
  EXPECT_EQ(e.last_output().col, 3);
  EXPECT_EQ(e.last_output().width, 76);
  EXPECT_EQ(e.last_output().height, 20);
  EXPECT_EQ(PlaceWindow(11, 55, e.last_output()).top, 6);
  EXPECT_EQ(PlaceWindow(11, 55, e.last_output()).left, 13);
  e.StoreCompletedField();
  EXPECT_EQ(memo[0], 'X');
}

TEST_F(TextAreaFieldTest, CompleteModeStoresAndEscLeavesBackwards) {
  auto w = e.Open(d);
  e.DisplayFields();
  e.Accept();
  con.Type({'Y', key::kCtrlEnter});
  e.Alert(key::kCtrlEnter);
  e.Accept();
  EXPECT_EQ(e.FieldCompleted(), 2);
  EXPECT_EQ(memo[0], 'a');
  // As the procedures do on Ctrl-Enter: store, select again, complete mode.
  e.StoreFields();
  EXPECT_EQ(memo[0], 'Y');
  e.SelectRelative(0);
  e.CompleteMode();
  e.Accept();  // passes without a key
  EXPECT_EQ(e.FieldCompleted(), 2);
  EXPECT_EQ(e.LastKey(), 0);
  EXPECT_EQ(memo[0], 'Y');
  EXPECT_EQ(con.keys_left(), 0u);
  e.Accept();
  EXPECT_EQ(e.FieldCompleted(), 3);

  // Esc on an unchanged text walks back to field 1.
  e.Select(2);
  con.Type(key::kEsc);
  e.Accept();
  EXPECT_EQ(e.FieldCompleted(), 1);
  EXPECT_EQ(e.LastKey(), key::kEsc);
}

}  // namespace
}  // namespace tq::test
