#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "screen/engine.h"
#include "screen/menu_neighbours.h"
#include "screen_fixture.h"
#include "terminal/key_codes.h"

namespace tq::test {
namespace {

using key::kDown, key::kUp, key::kLeft, key::kRight, key::kTab, key::kShiftTab, key::kHome,
    key::kEnd, key::kEnter, key::kEsc;

// The variable is 32 characters wide, so expected texts are padded alike before comparing. An
// empty start becomes 32 blanks, the same as a padded blank item.
std::string PadTo(std::string s) {
  s.resize(32, ' ');
  return s;
}

// --- The neighbour rule ------------------------------------------------------

struct NeighbourCase {
  const char* name;
  // Each box is row, column and width.
  std::vector<ItemBox> items;
  bool wrap;
  // Neighbours are indexes into items, counted from 0; -1 means there is none that way.
  std::vector<Neighbours> expected;  // up, down, left, right
};

TEST(MenuNeighbours, Rule) {
  // In the ties case, going down from item 0 (column 10) finds items 1 and 2 on row 5, both five
  // columns off, and takes item 2, further right. In the weighted case, going up from item 0 must
  // give item 1, two rows and ten columns away. A plain sum would prefer item 3, with 7 + 2 = 9
  // against 2 + 10 = 12.
  const NeighbourCase cases[] = {
      {"main menu: no shared rows",
       {{11, 10, 22}, {13, 10, 22}, {15, 18, 4}},
       true,
       {{2, 1, 1, 2}, {0, 2, 0, 2}, {1, 0, 1, 1}}},
      {"main menu without wrap-around",
       {{11, 10, 22}, {13, 10, 22}, {15, 18, 4}},
       false,
       {{-1, 1, 1, 2}, {0, 2, 0, 2}, {1, -1, 1, 1}}},
      {"two by two",
       {{2, 2, 5}, {2, 20, 4}, {5, 2, 5}, {5, 20, 5}},
       false,
       {{-1, 2, 1, 1}, {-1, 3, 0, 0}, {0, -1, 3, 3}, {1, -1, 2, 2}}},
      {"two by two with wrap-around",
       {{2, 2, 5}, {2, 20, 4}, {5, 2, 5}, {5, 20, 5}},
       true,
       {{2, 2, 1, 1}, {3, 3, 0, 0}, {0, 0, 3, 3}, {1, 1, 2, 2}}},
      {"one row wraps around",
       {{3, 2, 3}, {3, 12, 3}, {3, 22, 3}},
       false,
       {{-1, -1, 2, 1}, {-1, -1, 0, 2}, {-1, -1, 1, 0}}},
      {"ties: smaller column distance, then further right",
       {{2, 10, 10}, {5, 5, 10}, {5, 15, 10}, {8, 10, 10}},
       false,
       {{-1, 2, 1, 2}, {0, 3, 2, 2}, {0, 3, 1, 1}, {2, -1, 1, 2}}},
      {"no shared row or column span",
       {{2, 2, 2}, {6, 30, 2}},
       false,
       {{-1, 1, 1, 1}, {0, -1, 0, 0}}},
      {"distance with rows weighted",
       {{10, 40, 2}, {8, 30, 2}, {12, 45, 2}, {3, 42, 2}},
       false,
       {{1, 2, 1, 2}, {3, 0, 0, 0}, {0, -1, 0, 0}, {-1, 1, 1, 2}}},
  };
  for (const NeighbourCase& c : cases) {
    const std::vector<Neighbours> got = MenuNeighbours(c.items, c.wrap);
    // The sizes must agree before the loop indexes both lists.
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i], c.expected[i]) << c.name << ", item " << i;
    }
  }
}

// --- The menu field's keys -------------------------------------------------------

struct Item {
  int row, col;
  const char* text;
};
// Apple and Avocado share a letter so that select letters have something to cycle through.
const std::map<std::string, std::vector<Item>> kMenus = {
    {"column", {{2, 5, "Apple"}, {4, 5, "Banana"}, {6, 5, "Avocado"}}},
    {"blank", {{2, 5, "Apple"}, {4, 5, "     "}, {6, 5, "Avocado"}}},
    {"grid", {{2, 2, "Alpha"}, {2, 20, "Beta"}, {5, 2, "Gamma"}, {5, 20, "Delta"}}},
    {"one", {{3, 3, "Only"}}},
};

struct MenuCase {
  const char* menu;
  bool wrap;
  // When set, a select letter completes the menu by itself, without Enter.
  bool chooses;
  const char* start;  // the variable on entry
  std::vector<int> keys;
  int completed;  // 1: left backwards (to the stop before it); 2: forwards
  // Counted from 1 in the menu's item list; 0 when the menu was left without a choice.
  int chosen;
  int beeps = 0;
};

struct MenuTest : EngineTest {
  ScreenDesc Menu(const std::string& name, bool wrap, bool chooses) {
    ScreenDesc d;
    d.colour = Attr(0x3F);
    d.elements = {
        StopField({.row = 1, .col = 1}),
        MenuField({.row = 1, .col = 1, .var = &var, .wrap = wrap, .select_chooses = chooses})};
    for (const Item& it : kMenus.at(name))
      d.elements.push_back(MenuItem({.row = it.row,
                                     .col = it.col,
                                     .text = it.text,
                                     .colour = Attr(0x3F),
                                     .highlight = 0x70}));
    return d;
  }
  std::string var;
};

TEST_F(MenuTest, Keys) {
  // With "column", 'a' from Apple goes to Avocado (3), and a second one wraps back to Apple (1).
  // "Cherry" matches no item, so the highlight starts on the first. With "one", Down has nowhere
  // to go: it leaves forwards, choosing the item only with wrap-around, while Up leaves backwards
  // without a choice.
  const MenuCase cases[] = {
      {"column", false, false, "", {kDown, kEnter}, 2, 2},
      {"column", false, false, "", {kUp}, 1, 0},
      {"column", false, false, "Avocado", {kDown}, 2, 0},
      {"column", true, false, "Avocado", {kDown, kEnter}, 2, 1},
      {"column", true, false, "", {kUp, kEnter}, 2, 3},
      {"column", false, false, "", {kTab, kTab, kEnter}, 2, 3},
      {"column", false, false, "Avocado", {kTab}, 2, 0},
      {"column", true, false, "Avocado", {kTab, kEnter}, 2, 1},
      {"column", false, false, "", {kShiftTab}, 1, 0},
      {"column", true, false, "", {kShiftTab, kEnter}, 2, 3},
      {"column", false, false, "Banana", {kEnd, kHome, kEnter}, 2, 1},
      {"column", false, false, "", {kEnd, kEnter}, 2, 3},
      {"column", false, false, "", {kLeft, kEnter}, 2, 2},
      {"column", false, false, "", {kRight, kEnter}, 2, 2},
      {"column", false, false, "Cherry", {kEnter}, 2, 1},
      {"column", false, false, "", {kEsc}, 1, 0},
      // Select letters: after the highlight, wrapping, the highlight last.
      {"column", false, false, "", {'a', kEnter}, 2, 3},
      {"column", false, false, "", {'a', 'A', kEnter}, 2, 1},
      {"column", false, false, "Avocado", {'b', kEnter}, 2, 2},
      {"column", false, false, "", {'z', kEnter}, 2, 1, 1},
      {"column", false, false, "", {key::kPgDn, key::kF1, kEnter}, 2, 1, 2},
      {"column", false, true, "", {'B'}, 2, 2},
      // Blank items are passed over.
      {"blank", false, false, "Apple", {kDown, kEnter}, 2, 3},
      {"blank", false, false, "Apple", {kTab, kEnter}, 2, 3},
      {"blank", false, false, "Avocado", {kShiftTab, kEnter}, 2, 1},
      {"blank", false, false, "", {kEnter}, 2, 3},  // matches the blank item
      {"blank", false, false, "Apple", {' ', kEnter}, 2, 1, 1},
      // Rows wrap around on their own; columns only with wrap-around.
      {"grid", false, false, "", {kRight, kEnter}, 2, 2},
      {"grid", false, false, "", {kRight, kRight, kEnter}, 2, 1},
      {"grid", false, false, "", {kLeft, kEnter}, 2, 2},
      {"grid", false, false, "", {kDown, kRight, kEnter}, 2, 4},
      {"grid", false, false, "", {kUp}, 1, 0},
      {"grid", true, false, "", {kUp, kEnter}, 2, 3},
      // No neighbour at all.
      {"one", true, false, "", {kDown}, 2, 1},
      {"one", false, false, "", {kDown}, 2, 0},
      {"one", true, false, "", {kUp}, 1, 0},
  };
  for (const MenuCase& c : cases) {
    // Set anew for each case, since the choice of the case before is still in it.
    var = PadTo(c.start);
    const std::string before = var;
    PeekConsole console;
    Engine engine(console, "1.0");
    const ScreenDesc d = Menu(c.menu, c.wrap, c.chooses);
    auto w = engine.Open(d);
    for (int k : c.keys) console.Type(k);
    engine.Accept();  // the stop
    // When a key leaves the menu backwards, this same call goes on to the stop, which completes
    // without a key; hence field 1 with no keys left over.
    engine.Accept();  // the menu
    std::string label = std::string(c.menu) + " from '" + c.start + "' keys";
    for (int k : c.keys) label.append(" ").append(std::to_string(k));
    EXPECT_EQ(engine.FieldCompleted(), c.completed) << label;
    EXPECT_EQ(engine.ChosenItem(), c.chosen) << label;
    EXPECT_EQ(console.beeps().size(), static_cast<size_t>(c.beeps)) << label;
    // A leftover key would mean the menu ended earlier than the case says.
    EXPECT_EQ(console.keys_left(), 0u) << label;
    if (c.chosen > 0) {
      EXPECT_EQ(var, PadTo(kMenus.at(c.menu)[static_cast<size_t>(c.chosen - 1)].text)) << label;
    } else {
      EXPECT_EQ(var, before) << label;
    }
  }
}

TEST_F(MenuTest, AnAlertedKeyLeavesWithoutAChoiceAndStoreTakesTheHighlight) {
  var = PadTo("");
  const ScreenDesc d = Menu("column", false, false);
  auto w = e.Open(d);
  e.Alert(key::kF1);
  // Down moves the highlight to Banana, but leaving by F1 does not write it to the variable until
  // StoreCompletedField is called.
  con.Type({kDown, key::kF1});
  e.Accept();
  e.Accept();
  EXPECT_EQ(e.FieldCompleted(), 2);
  EXPECT_EQ(e.ChosenItem(), 0);
  EXPECT_EQ(e.LastKey(), key::kF1);
  EXPECT_EQ(var, PadTo(""));
  e.StoreCompletedField();
  EXPECT_EQ(var, PadTo("Banana"));
  // Entered again, the highlight is on the stored item.
  e.SelectRelative(0);
  con.Type(kEnter);
  e.Accept();
  EXPECT_EQ(e.ChosenItem(), 2);
  // Banana stands at row 4, column 5 and is six characters long.
  EXPECT_EQ(e.last_output().row, 4);
  EXPECT_EQ(e.last_output().col, 5);
  EXPECT_EQ(e.last_output().width, 6);
}

TEST_F(MenuTest, CompleteModeChoosesTheHighlightedItem) {
  var = PadTo("Avocado");
  const ScreenDesc d = Menu("column", false, false);
  auto w = e.Open(d);
  e.Accept();
  // Switched on after the stop, so that the menu is the field it acts on; the item comes from the
  // variable's text, with no key wait.
  e.CompleteMode();
  e.Accept();
  EXPECT_EQ(e.FieldCompleted(), 2);
  EXPECT_EQ(e.ChosenItem(), 3);
  EXPECT_EQ(e.LastKey(), 0);
  EXPECT_TRUE(con.seen.empty());
}

}  // namespace
}  // namespace tq::test
