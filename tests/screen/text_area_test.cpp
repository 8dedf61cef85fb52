// The text-area field driven by key scripts on small texts (4 lines of 10
// columns unless a case says otherwise) on the fake console.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "screen/text_area.h"
#include "terminal/key_codes.h"
#include "tests/fakes/fake_console.h"
#include "tests/screen/reference_ops.h"
#include "tests/screen/texts.h"

namespace tq {
namespace {

namespace k = key;

class FakeHost : public FieldHost {
 public:
  int ReadFieldKey() override {
    if (on_read) on_read(reads);
    ++reads;
    return console.ReadKey();
  }
  bool IsAlerted(int key) const override { return alerted.count(key) > 0; }
  bool InCompleteMode() const override { return complete; }
  void FieldBeep() override {
    ++beeps;
    if (on_beep) on_beep();
  }
  bool PasteGoesOn() override { return console.PasteGoesOn(); }
  Console& FieldConsole() override { return console; }
  uint8_t PaintedAttr(uint8_t attr) const override { return override_attr ? *override_attr : attr; }
  bool& InsertMode() override { return insert; }
  void SetFieldOutput(int row, int col, int width, int height) override {
    output = {row, col, width, height};
  }

  FakeConsole console;
  std::set<int> alerted;
  bool complete = false;
  bool insert = false;
  int beeps = 0;
  std::optional<uint8_t> override_attr;
  std::vector<int> output;
  std::function<void(int)> on_read;  // called before each key read, with its number
  std::function<void()> on_beep;
  int reads = 0;
};

// Lines of a text, each padded to w columns.
std::string Lines(std::vector<std::string> lines, int w = 10, int count = 4) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    std::string l = i < static_cast<int>(lines.size()) ? lines[i] : "";
    // A longer line is cut as well as a shorter one padded, so each line takes exactly w
    // characters and line n starts at offset (n - 1) * w.
    l.resize(w, ' ');
    out += l;
  }
  return out;
}

std::string AsString(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

struct Outcome {
  std::optional<FieldEnd> end;  // nullopt: still editing when the keys ran out
  std::string shown;            // the field's editing copy / shown text
  std::string var;              // the variable afterwards
  int row = 0, col = 0;         // cursor within the field, 1-based
  int beeps = 0;
};

// The number of text lines in a run comes from the length of the text and not from here. With
// fewer rows than text lines the field has to scroll; the defaults show the whole of a default
// Lines() text.
struct Field {
  int rows = 4;
  int cols = 10;
  int lines = 4;
  TextAreaOptions options{};
  bool insert = false;
};

constexpr int kTop = 5, kLeft = 3;  // where the field lies on the screen

// keys, typed; those marked in `pasted` come in a paste.
Outcome RunKeys(FakeHost& host, const std::string& text, const std::vector<int>& keys,
                const Field& f = {}, const std::vector<bool>& pasted = {}) {
  std::string var = text;
  TextAreaGeometry area;
  area.row = kTop;
  area.col = kLeft;
  area.rows = f.rows;
  area.cols = f.cols;
  area.attr = 0x3F;
  area.edit_attr = 0x1F;
  area.options = f.options;
  area.var = reinterpret_cast<uint8_t*>(var.data());
  area.len = var.size();
  host.insert = f.insert;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i < pasted.size() && pasted[i]) host.console.Paste(keys[i]);
    else host.console.Type(keys[i]);
  }
  std::vector<uint8_t> shown;
  Outcome r;
  try {
    r.end = RunTextArea(host, area, shown);
  } catch (const ScriptExhausted&) {
  }
  r.shown = AsString(shown);
  r.var = var;
  r.row = host.console.cursor_row() - kTop + 1;
  r.col = host.console.cursor_col() - kLeft + 1;
  r.beeps = host.beeps;
  return r;
}

Outcome RunKeys(const std::string& text, const std::vector<int>& keys, const Field& f = {}) {
  FakeHost host;
  return RunKeys(host, text, keys, f);
}

// Keys that move the cursor right n times.
std::vector<int> Rights(int n, std::vector<int> then = {}) {
  std::vector<int> keys(n, k::kRight);
  keys.insert(keys.end(), then.begin(), then.end());
  return keys;
}

// One key script while still editing: the text shown and the cursor when
// the script runs out.
struct EditCase {
  const char* name;
  std::vector<std::string> before;
  bool insert;
  std::vector<int> keys;
  std::vector<std::string> after;
  int row, col;
  int beeps;
};

class EditScript : public testing::TestWithParam<EditCase> {};

TEST_P(EditScript, ShowsTextAndCursor) {
  const EditCase& c = GetParam();
  Field f;
  f.insert = c.insert;
  // Wrapping is on for the whole table, so a row's expected text must allow for words that reach
  // the last column.
  f.options.word_wrap = true;
  const Outcome r = RunKeys(Lines(c.before), c.keys, f);
  // A script that left the field would have a value here; the rows are written to end while still
  // editing.
  EXPECT_FALSE(r.end.has_value());
  // In the row that types 'X' before "ab cd  ef", the shift ends at the pair of blanks in columns
  // 6 and 7. One blank of the pair is used up and "ef" stays in column 8, which gives "Xab cd ef".
  EXPECT_EQ(r.shown, Lines(c.after));
  EXPECT_EQ(r.row, c.row);
  EXPECT_EQ(r.col, c.col);
  EXPECT_EQ(r.beeps, c.beeps);
  EXPECT_EQ(r.var, Lines(c.before)) << "nothing reaches the variable while editing";
}

// One row per case, as a table.
// clang-format off
const EditCase kEditCases[] = {
    {"OverwriteReplaces", {"xxxxx"}, false, {'a', 'b', 'c'}, {"abcxx"}, 1, 4, 0},
    {"InsertShiftsOnlyUpToPairOfBlanks", {"ab cd  ef"}, true, {'X'}, {"Xab cd ef"}, 1, 2, 0},
    {"InsertShiftsOverLines", {"abcdefghij", "kl"}, true, {'X'}, {"Xabcdefghi", "jkl"}, 1, 2, 0},
    {"InsertWithoutRoomBeepsAndTypesNothing",
     {"abcdefghij", "a b c d e ", "abcdefghij", "abcdefghij"}, true, Rights(12, {'X'}),
     {"abcdefghij", "a b c d e ", "abcdefghij", "abcdefghij"}, 2, 3, 1},
    {"InsertUsesTheLastCharacterWhenBlank",
     {"abcdefghij", "abcdefghij", "abcdefghij", "abcdefghi"}, true, Rights(35, {'X'}),
     {"abcdefghij", "abcdefghij", "abcdefghij", "abcdeXfghi"}, 4, 7, 0},
    {"OverwriteWithoutRoomReplaces",
     {"abcdefghij", "abcdefghij", "abcdefghij", "abcdefghij"}, false, {'X'},
     {"Xbcdefghij", "abcdefghij", "abcdefghij", "abcdefghij"}, 1, 2, 0},
    // The word typed over the line's end moves to the next line and the
    // cursor follows it.
    {"WordWrapMovesWordAndCursor", {}, false,
     {'a', 'a', 'a', 'a', ' ', 'b', 'b', 'b', 'b', 'b', 'b'}, {"aaaa", "bbbbbb"}, 2, 7, 0},
    {"WordWrapLeavesAWholeLineWord", {}, false,
     {'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'b'}, {"aaaaaaaaaa", "b"}, 2, 2, 0},
    {"DelPullsWordUpToNextPairOfBlanks", {"a  bcd  e"}, false, {k::kRight, k::kDel},
     {"a bcd   e"}, 1, 2, 0},
    {"DelOnLastCharacterRemovesIt", {"abc"}, false, {k::kRight, k::kRight, k::kDel}, {"ab"}, 1, 3, 0},
    {"DelWithOnlyBlanksFollowingBeeps", {"abc"}, false, Rights(4, {k::kDel}), {"abc"}, 1, 5, 1},
    // No wrap right after Del: the pulled word stays in the last column ...
    {"NoWrapAfterDel", {"ab  cdefg ", "h"}, false, {k::kRight, k::kRight, k::kDel},
     {"ab cdefg h"}, 1, 3, 0},
    // ... until the next key has been handled.
    {"WrapAfterTheKeyAfterDel", {"ab  cdefg ", "h"}, false,
     {k::kRight, k::kRight, k::kDel, k::kLeft}, {"ab cdefg", "h"}, 1, 2, 0},
    {"BackspaceOverwrite", {"abc"}, false, {k::kRight, k::kRight, k::kBackspace}, {"a c"}, 1, 2, 0},
    {"BackspaceInsertPullsText", {"abc de"}, true, {k::kRight, k::kRight, k::kBackspace},
     {"ac de"}, 1, 2, 0},
    {"BackspaceAtStartBeeps", {"abc"}, false, {k::kBackspace}, {"abc"}, 1, 1, 1},
    {"BackspaceOverLineStart", {"abcdefghij", "k"}, false, Rights(10, {k::kBackspace}),
     {"abcdefghi", "k"}, 1, 10, 0},
    {"PadStarInsertsBlank", {"abc  d"}, false, {k::kRight, k::kPadStar}, {"a bc d"}, 1, 2, 0},
    {"PadKeysAndShiftSpaceType", {"xxxx"}, false, {k::kPadPlus, k::kPadMinus, k::kShiftSpace},
     {"+- x"}, 1, 4, 0},
    {"ShiftPadPlusCopiesCharacterAbove", {"abc", "xyz"}, false,
     {k::kShiftPadPlus, k::kDown, k::kShiftPadPlus, k::kShiftPadPlus}, {" bc", "xbc"}, 2, 4, 0},
    {"CtrlBackslashTogglesCase", {"aB1"}, false,
     {k::Ctrl('\\'), k::Ctrl('\\'), k::Ctrl('\\')}, {"Ab1"}, 1, 4, 0},
    {"CtrlEndBlanksToLineEnd", {"abcdefghij", "klm"}, false, Rights(3, {k::kCtrlEnd}),
     {"abc", "klm"}, 1, 4, 0},
    {"CtrlHomeToColumnOne", {"abcdef"}, false, Rights(4, {k::kCtrlHome}), {"abcdef"}, 1, 1, 0},
    {"HomeToFirstNonBlankThenColumnOne", {"   abc"}, false, Rights(6, {k::kHome}), {"   abc"}, 1, 4, 0},
    {"HomeTwice", {"   abc"}, false, Rights(6, {k::kHome, k::kHome}), {"   abc"}, 1, 1, 0},
    {"HomeWithBlanksOnlyToTheLeft", {"   abc"}, false, Rights(2, {k::kHome}), {"   abc"}, 1, 1, 0},
    {"EndJustAfterLastNonBlank", {"ab cd"}, false, {k::kEnd}, {"ab cd"}, 1, 6, 0},
    {"EndTwiceToLastColumn", {"ab cd"}, false, {k::kEnd, k::kEnd}, {"ab cd"}, 1, 10, 0},
    {"EndOnFullLine", {"abcdefghij"}, false, {k::kEnd}, {"abcdefghij"}, 1, 10, 0},
    {"RightLeftOverLines", {}, false, Rights(10, {k::kRight, k::kLeft}), {}, 2, 1, 0},
    {"LeftAtStartBeeps", {}, false, {k::kLeft}, {}, 1, 1, 1},
    {"RightAtEndBeeps", {}, false, Rights(40), {}, 4, 10, 1},
    {"UpOnFirstLineBeeps", {}, false, {k::kRight, k::kUp}, {}, 1, 2, 1},
    {"DownKeepsColumn", {}, false, {k::kRight, k::kDown, k::kDown}, {}, 3, 2, 0},
    {"DownOnLastLineBeepsToColumnOne", {}, false, {k::kRight, k::kDown, k::kDown, k::kDown, k::kDown},
     {}, 4, 1, 1},
    {"EnterToNextLineColumnOne", {}, false, {k::kRight, k::kRight, k::kEnter}, {}, 2, 1, 0},
    {"EnterOnLastLineToColumnOneWithoutBeep", {}, false,
     {k::kEnter, k::kEnter, k::kEnter, k::kRight, k::kEnter}, {}, 4, 1, 0},
    {"CtrlRightToNextWords", {"ab cd  ef"}, false, {k::kCtrlRight, k::kCtrlRight}, {"ab cd  ef"}, 1, 8, 0},
    {"CtrlRightOverLines", {"ab", "", "  cd"}, false, {k::kCtrlRight}, {"ab", "", "  cd"}, 3, 3, 0},
    {"CtrlRightWithoutNextWordBeeps", {"ab cd"}, false, Rights(3, {k::kCtrlRight}), {"ab cd"}, 1, 4, 1},
    {"CtrlLeftToEndOfWordBefore", {"ab cd  ef"}, false, Rights(8, {k::kCtrlLeft}), {"ab cd  ef"}, 1, 5, 0},
    {"CtrlLeftTwice", {"ab cd  ef"}, false, Rights(8, {k::kCtrlLeft, k::kCtrlLeft}), {"ab cd  ef"}, 1, 2, 0},
    {"CtrlLeftWithoutWordBeforeBeeps", {"ab cd"}, false, {k::kRight, k::kCtrlLeft}, {"ab cd"}, 1, 2, 1},
    {"OtherKeyBeeps", {}, false, {k::F(5), k::Alt('X')}, {}, 1, 1, 2},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Keys, EditScript, testing::ValuesIn(kEditCases),
                         [](const testing::TestParamInfo<EditCase>& p) {
                           // The name becomes part of the test's name, so a row needs a unique one
                           // made of letters and digits.
                           return std::string(p.param.name);
                         });

TEST(TextAreaTabs, StopsEveryTenColumnsOverLines) {
  // One line of 25 columns shown, two lines of text.
  Field f;
  f.rows = 1;
  f.cols = 25;
  const std::string text(50, ' ');
  struct Step {
    std::vector<int> keys;
    int row, col, beeps;
  } steps[] = {
      {{k::kTab}, 1, 10, 0},
      {{k::kTab, k::kTab}, 1, 20, 0},
      // 20 div 10 * 10 + 10 = 30, past the 25 columns: column 5 of line 2,
      // which scrolls the single row down.
      {{k::kTab, k::kTab, k::kTab}, 1, 5, 0},
      {{k::kTab, k::kTab, k::kTab, k::kShiftTab}, 1, 25, 0},
      {{k::kTab, k::kTab, k::kTab, k::kShiftTab, k::kShiftTab}, 1, 20, 0},
      {{k::kShiftTab}, 1, 1, 1},
      {{k::kTab, k::kTab, k::kTab, k::kTab, k::kTab, k::kTab}, 1, 20, 1},
  };
  for (const Step& s : steps) {
    const Outcome r = RunKeys(text, s.keys, f);
    EXPECT_EQ(r.col, s.col) << s.keys.size() << " keys";
    EXPECT_EQ(r.beeps, s.beeps) << s.keys.size() << " keys";
  }
  // After three tabs the field shows line 2.
  FakeHost host;
  // The two lines hold different letters, so the single visible row tells which of them the view
  // has reached.
  std::string two = std::string(25, 'a') + std::string(25, 'b');
  RunKeys(host, two, {k::kTab, k::kTab, k::kTab}, f);
  EXPECT_EQ(host.console.Text(kTop, kLeft, kLeft + 24), std::string(25, 'b'));
}

TEST(TextAreaView, PagingKeysMoveTheViewAndBeepAtTheEnds) {
  Field f;
  f.rows = 2;  // 2 of the 4 lines on the screen
  const std::string text = Lines({"one", "two", "three", "four"});
  struct Step {
    std::vector<int> keys;
    const char* first_row;  // text shown on the field's first row
    int line;               // text line of the cursor
    int beeps;
  } steps[] = {
      {{k::kPgDn}, "three", 3, 0},
      {{k::kPgDn, k::kPgDn}, "three", 3, 1},
      {{k::kPgDn, k::kPgUp}, "one", 1, 0},
      {{k::kPgUp}, "one", 1, 1},
      {{k::kCtrlPgDn}, "three", 3, 0},
      {{k::kCtrlPgDn, k::kCtrlPgDn}, "three", 3, 1},
      {{k::kCtrlPgDn, k::kCtrlPgUp}, "one", 1, 0},
      {{k::kCtrlPgUp}, "one", 1, 1},
      // The view scrolls one line when the cursor passes its bottom row.
      {{k::kDown, k::kDown}, "two", 3, 0},
      {{k::kDown, k::kDown, k::kUp, k::kUp}, "one", 1, 0},
  };
  for (const Step& s : steps) {
    FakeHost host;
    const Outcome r = RunKeys(host, text, s.keys, f);
    std::string first = host.console.Text(kTop, kLeft, kLeft + 9);
    // Trailing blanks go so that the row can be compared with the bare word. On an all-blank row
    // the search gives npos, and npos + 1 is 0, which empties the string.
    first.erase(first.find_last_not_of(' ') + 1);
    EXPECT_EQ(first, s.first_row) << s.keys.size() << " keys";
    EXPECT_EQ(r.beeps, s.beeps) << s.first_row;
    // The cursor's text line: the view's first line plus its row.
    const std::string at_cursor =
        host.console.Text(kTop + r.row - 1, kLeft, kLeft + 9).substr(0, 5);
    EXPECT_EQ(at_cursor, text.substr((s.line - 1) * 10, 5));
  }
}

TEST(TextAreaView, PagingStopsAtTheFirstAndLastLineOfAShortLastPage) {
  Field f;
  f.rows = 2;
  // Five lines on two rows make 4 the last possible first line, so PgDn goes from 1 to 3 and then
  // to 4 instead of 5. PgUp goes from 4 to 2 and then to 1. A shortened move does not beep; only a
  // view that cannot move at all does.
  const std::string text = Lines({"one", "two", "three", "four", "five"}, 10, 5);
  struct Step {
    std::vector<int> keys;
    const char* first_row;
    int beeps;
  } steps[] = {
      {{k::kPgDn, k::kPgDn}, "four", 0},  // the view stops with "five" on its last row
      {{k::kPgDn, k::kPgDn, k::kPgDn}, "four", 1},
      {{k::kPgDn, k::kPgDn, k::kPgUp}, "two", 0},
      {{k::kPgDn, k::kPgDn, k::kPgUp, k::kPgUp}, "one", 0},
  };
  for (const Step& s : steps) {
    FakeHost host;
    const Outcome r = RunKeys(host, text, s.keys, f);
    std::string first = host.console.Text(kTop, kLeft, kLeft + 9);
    first.erase(first.find_last_not_of(' ') + 1);
    EXPECT_EQ(first, s.first_row) << s.keys.size() << " keys";
    EXPECT_EQ(r.beeps, s.beeps) << s.keys.size() << " keys";
  }
}

TEST(TextAreaLeave, EscUndoesChangesThenLeavesBackwards) {
  const std::string text = Lines({"abc"});
  Outcome once = RunKeys(text, {'x', 'y', k::kEsc});
  EXPECT_FALSE(once.end.has_value());
  EXPECT_EQ(once.shown, text);
  EXPECT_EQ(once.col, 3) << "the cursor stays where it was";

  FakeHost host;
  // The first Esc makes the editing copy equal to the variable again, so the second finds no
  // change to undo and leaves.
  Outcome twice = RunKeys(host, text, {'x', 'y', k::kEsc, k::kEsc});
  ASSERT_TRUE(twice.end.has_value());
  EXPECT_EQ(*twice.end, FieldEnd::kBackwards);
  EXPECT_EQ(twice.var, text);
  EXPECT_EQ(host.console.Text(kTop, kLeft, kLeft + 9), "abc       ");
  EXPECT_EQ(twice.beeps, 0);
}

// Keys that leave the text as it was are no change: Esc after them leaves
// at once. A key that did change it makes Esc undo first.
TEST(TextAreaLeave, EscAfterKeysThatChangedNothingLeaves) {
  struct Case {
    const char* name;
    bool insert;
    std::vector<int> keys;  // Esc follows
    bool leaves;
  } cases[] = {
      {"same character typed over itself", false, {'a'}, true},
      {"blank typed over a blank", false, Rights(4, {' '}), true},
      {"Backspace onto a blank", false, Rights(5, {k::kBackspace}), true},
      {"Backspace onto a blank, insert, nothing to pull", true, Rights(5, {k::kBackspace}), true},
      {"keypad * on a pair of blanks", false, Rights(4, {k::kPadStar}), true},
      {"blank inserted into a pair of blanks", true, Rights(4, {' '}), true},
      {"blank typed over a letter", false, {' '}, false},
      {"Backspace onto a letter", false, {k::kRight, k::kBackspace}, false},
      {"blank inserted before a letter", true, {' '}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Field f;
    f.insert = c.insert;
    std::vector<int> keys = c.keys;
    keys.push_back(k::kEsc);
    const Outcome r = RunKeys(Lines({"abc"}), keys, f);
    // Esc is the last key, so a script in which it only undid something runs out of keys and has
    // no end.
    EXPECT_EQ(r.end.has_value(), c.leaves);
    // Undoing and leaving both show the original text, so this holds for either outcome and only
    // `end` tells them apart.
    EXPECT_EQ(r.shown, Lines({"abc"}));
  }
}

TEST(TextAreaLeave, EscLeavesAlthoughTheWrapPassMovedAStoredWord) {
  Field f;
  f.options.word_wrap = true;
  const std::string text = Lines({"abc defghi"});  // a word in the last column
  Outcome r = RunKeys(text, {k::kEsc}, f);
  ASSERT_TRUE(r.end.has_value());
  EXPECT_EQ(*r.end, FieldEnd::kBackwards);
  EXPECT_EQ(r.var, text);
}

TEST(TextAreaLeave, ForwardsStoresAfterOneMoreWrap) {
  Field f;
  f.options.word_wrap = true;
  // Down at column 1 of the last line leaves; the stored text is wrapped.
  Outcome r = RunKeys(Lines({"ab  cdefgh", "ij"}), {k::kDown, k::kDown, k::kDown, k::kDown}, f);
  ASSERT_TRUE(r.end.has_value());
  EXPECT_EQ(*r.end, FieldEnd::kForwards);
  EXPECT_EQ(r.var, Lines({"ab", "cdefghij"}));

  Outcome enter = RunKeys(Lines({"abc"}), {k::kEnter, k::kEnter, 'x', k::kEnter, k::kEnter});
  ASSERT_TRUE(enter.end.has_value());
  EXPECT_EQ(*enter.end, FieldEnd::kForwards);
  EXPECT_EQ(enter.var, Lines({"abc", "", "x"}));
  EXPECT_EQ(enter.beeps, 0);
}

TEST(TextAreaLeave, LeaveWhenFullAtTheEnd) {
  Field f;
  f.options.leave_when_full = true;
  // 39 steps put the cursor on the last of the 40 characters. Typing there leaves forwards under
  // this option, and the beep for having no place to move to must not sound.
  std::vector<int> keys = Rights(39, {'z'});
  Outcome r = RunKeys(Lines({}), keys, f);
  ASSERT_TRUE(r.end.has_value());
  EXPECT_EQ(*r.end, FieldEnd::kForwards);
  EXPECT_EQ(r.var.back(), 'z');
  EXPECT_EQ(r.beeps, 0);
}

TEST(TextAreaLeave, AlertedKeyLeavesWithoutStoring) {
  FakeHost host;
  host.alerted = {k::kF1};
  const std::string text = Lines({"abc"});
  Outcome r = RunKeys(host, text, {'x', k::kF1});
  ASSERT_TRUE(r.end.has_value());
  EXPECT_EQ(*r.end, FieldEnd::kAlerted);
  // The variable is untouched while the edited text is handed back in `shown`, so the caller
  // decides whether an alerted key stores anything.
  EXPECT_EQ(r.var, text);
  EXPECT_EQ(r.shown, Lines({"xbc"}));
  // Store fields then copies what is shown.
  std::string var = text;
  TextAreaGeometry area;
  area.cols = 10;
  area.rows = 4;
  area.var = reinterpret_cast<uint8_t*>(var.data());
  area.len = var.size();
  StoreTextArea(area, std::vector<uint8_t>(r.shown.begin(), r.shown.end()));
  EXPECT_EQ(var, Lines({"xbc"}));
}

TEST(TextAreaLeave, CompleteModeStoresWithoutReadingAKey) {
  FakeHost host;
  host.complete = true;
  Field f;
  f.options.word_wrap = true;
  // The script is empty: had the field tried to read a key, the run would have ended as still
  // editing, with no end value. The text is wrapped before it is stored.
  Outcome r = RunKeys(host, Lines({"abc defghi"}), {}, f);
  ASSERT_TRUE(r.end.has_value());
  EXPECT_EQ(*r.end, FieldEnd::kForwards);
  EXPECT_EQ(r.var, Lines({"abc", "defghi"}));
  EXPECT_EQ(host.console.keys_left(), 0u);
}

TEST(TextAreaLeave, NotBlankOptionKeepsEditingAnAllBlankText) {
  Field f;
  f.options.not_blank = true;
  // Four Downs would normally leave from column 1 of the last line; on a blank text the fourth one
  // beeps instead and editing goes on.
  Outcome r = RunKeys(Lines({}), {k::kDown, k::kDown, k::kDown, k::kDown}, f);
  EXPECT_FALSE(r.end.has_value());
  EXPECT_EQ(r.beeps, 1);
}

TEST(TextAreaMode, InsKeyAndStartOptionWithTheCursorShapes) {
  FakeHost host;
  Field f;
  f.options.start = TextAreaOptions::Start::kOverwrite;
  f.insert = true;  // the program-wide mode before the field
  // The keys run out inside the field, so the mode and cursor shape seen here are those in force
  // during editing: the start option has replaced the insert mode set before.
  RunKeys(host, Lines({"abc"}), {}, f);
  EXPECT_EQ(host.console.cursor_shape(), CursorShape::kOverwrite);
  EXPECT_FALSE(host.insert);

  FakeHost host2;
  // Ins switches from the start option's overwrite to insert, which is why 'x' pushes "abc" to the
  // right.
  Outcome r = RunKeys(host2, Lines({"abc"}), {k::kIns, 'x'}, f);
  EXPECT_EQ(r.shown, Lines({"xabc"}));
  EXPECT_EQ(host2.console.cursor_shape(), CursorShape::kInsert);

  // Leaving restores the mode the program had before.
  FakeHost host3;
  f.insert = false;
  f.options.start = TextAreaOptions::Start::kInsert;
  // Two Escs are needed, one to undo the 'x' and one to leave, because the mode is put back only
  // on leaving.
  Outcome left = RunKeys(host3, Lines({"abc"}), {'x', k::kEsc, k::kEsc}, f);
  ASSERT_TRUE(left.end.has_value());
  EXPECT_FALSE(host3.insert);
  EXPECT_EQ(host3.console.cursor_shape(), CursorShape::kHidden);

  // Without a start option the mode the user chose stays program-wide.
  FakeHost host4;
  Field keep;
  // Ins changes the mode but not the text, so a single Esc leaves.
  Outcome kept = RunKeys(host4, Lines({"abc"}), {k::kIns, k::kEsc}, keep);
  ASSERT_TRUE(kept.end.has_value());
  EXPECT_TRUE(host4.insert);
}

TEST(TextAreaScreen, ShowsItsRowsInTheEditingAttributeAndSetsTheOutput) {
  FakeHost host;
  Field f;
  f.rows = 20;  // cut to the text's 4 lines
  // The mark lies just below the fourth line. A field that painted all 20 requested rows would
  // wipe it out.
  host.console.At(kTop + 4, kLeft) = Cell{'#', 0x07};
  RunKeys(host, Lines({"abc", "", "", "xyz"}), {}, f);
  EXPECT_EQ(host.console.Text(kTop, kLeft, kLeft + 9), "abc       ");
  EXPECT_EQ(host.console.Text(kTop + 3, kLeft, kLeft + 9), "xyz       ");
  EXPECT_EQ(host.console.AttrAt(kTop, kLeft), 0x1F);
  EXPECT_EQ(host.console.At(kTop + 4, kLeft), (Cell{'#', 0x07})) << "row 5 is not the field's";
  EXPECT_EQ(host.output, (std::vector<int>{kTop, kLeft, 10, 4}));
  EXPECT_EQ(host.console.cursor_row(), kTop);
  EXPECT_EQ(host.console.cursor_col(), kLeft);

  // With the colour override on every cell takes the override's attribute.
  FakeHost dark;
  dark.override_attr = 0x07;
  RunKeys(dark, Lines({"abc"}), {'x'});
  EXPECT_EQ(dark.console.AttrAt(kTop, kLeft), 0x07);
  EXPECT_EQ(dark.console.AttrAt(kTop + 3, kLeft + 9), 0x07);
}

TEST(TextAreaScreen, RepaintsOnlyTheRowsThatChanged) {
  // A mark put on row 3 while the field waits survives a key that changes
  // row 1, and is painted over when the view moves.
  struct Case {
    std::vector<int> keys;
    bool mark_kept;
  } cases[] = {
      {{'x', 'y'}, true}, {{k::kRight, k::kDown}, true}, {{k::kRight, k::kCtrlPgDn}, false}};
  for (const Case& c : cases) {
    FakeHost host;
    Field f;
    f.rows = 3;
    // Stays empty if the hook never gets to its second look, so a script that ended too early
    // fails instead of passing as "not kept".
    std::optional<bool> kept;
    // The mark is set once the first key is done and looked at once the second is done, so each
    // script needs exactly two keys and only the second one is judged. The look happens in the
    // read that then finds the script empty.
    host.on_read = [&](int n) {
      if (n == 1) host.console.At(kTop + 2, kLeft) = Cell{'#', 0x07};
      if (n == 2) kept = host.console.At(kTop + 2, kLeft).ch == '#';
    };
    RunKeys(host, Lines({"one", "two", "three", "four"}), c.keys, f);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, c.mark_kept) << c.keys[0];
  }
}

TEST(TextAreaScreen, DisplayShowsTheFirstRowsInTheFieldAttribute) {
  FakeHost host;
  std::string var = Lines({"one", "two", "three"});
  TextAreaGeometry area;
  area.row = kTop;
  area.col = kLeft;
  area.rows = 2;
  area.cols = 10;
  area.attr = 0x3F;
  area.edit_attr = 0x1F;
  area.var = reinterpret_cast<uint8_t*>(var.data());
  area.len = var.size();
  std::vector<uint8_t> shown;
  // Placed on the row after the two shown, where the third text line would land if the row limit
  // were ignored.
  host.console.At(kTop + 2, kLeft) = Cell{'#', 0x07};
  DisplayTextArea(host, area, shown);
  // The whole text is copied out although only two rows of it are drawn.
  EXPECT_EQ(AsString(shown), var);
  EXPECT_EQ(host.console.Text(kTop, kLeft, kLeft + 4), "one  ");
  EXPECT_EQ(host.console.Text(kTop + 1, kLeft, kLeft + 4), "two  ");
  EXPECT_EQ(host.console.Text(kTop + 2, kLeft, kLeft), "#") << "only R rows are shown";
  // The field is only displayed, so it takes its ordinary attribute and not the editing one, 0x1F.
  EXPECT_EQ(host.console.AttrAt(kTop, kLeft), 0x3F);
}

TEST(TextAreaScreen, PadsAShortLastLineAndStoresOnlyTheTextLength) {
  // 25 characters on lines of 10: the editing copy has 3 whole lines.
  std::string var(25, 'a');
  Outcome r = RunKeys(var, Rights(24, {k::kRight, k::kCtrlPgDn, k::kDown, k::kDown, k::kDown}));
  EXPECT_EQ(r.shown.size(), 30u);
  ASSERT_TRUE(r.end.has_value());
  // The five blanks that filled up the third line exist only in the editing copy; the variable has
  // room for 25 characters and gets no more.
  EXPECT_EQ(r.var, std::string(25, 'a'));
}

// The editing keys as a model over the reference text operations: the
// field, whatever its operations become, must agree with it key by key.
class ReferenceEditor {
 public:
  // The text must consist of whole lines, since the division drops a remainder. Rows are cut to
  // the number of lines so that lines_ - rows_, the upper bound used for paging, does not fall
  // below zero.
  ReferenceEditor(const std::string& text, int w, int rows, bool insert)
      : t_(text.begin(), text.end()),
        w_(w),
        lines_(static_cast<int>(text.size()) / w),
        rows_(std::min(rows, lines_)),
        insert_(insert) {}

  // Runs the keys as the field does (the wrap pass before every key but
  // the one after Del); false when a key left the field forwards.
  bool Run(const std::vector<int>& keys) {
    for (int key : keys) {
      if (wrap_next_) Wrap();
      wrap_next_ = key != k::kDel;
      if (!Handle(key)) {
        Wrap();
        return false;
      }
    }
    if (wrap_next_) Wrap();
    return true;
  }
  std::string text() const { return std::string(t_.begin(), t_.end()); }
  int row() const { return static_cast<int>(pos_ / w_) - view_ + 1; }
  int col() const { return static_cast<int>(pos_ % w_) + 1; }
  int beeps() const { return beeps_; }

 private:
  long size() const { return static_cast<long>(t_.size()); }
  int line() const { return static_cast<int>(pos_ / w_); }
  long LineStart() const { return static_cast<long>(line()) * w_; }
  void Follow() {
    if (line() < view_) view_ = line();
    if (line() >= view_ + rows_) view_ = line() - rows_ + 1;
  }
  void MoveTo(long p) {
    pos_ = std::clamp(p, 0L, size() - 1);
    Follow();
  }
  // A pass over a text that the last pass left as it was would move
  // nothing again: it is skipped, which keeps the model quick on long
  // texts under the sanitizers.
  void Wrap() {
    if (!settled_ || t_ != settled_text_) {
      const text_area::Text before = t_;
      text_area::reference::WordWrap(t_, w_, &pos_, nullptr);
      settled_ = t_ == before;
      if (settled_) settled_text_ = t_;
    }
    Follow();
  }
  void Right() {
    if (pos_ + 1 < size()) MoveTo(pos_ + 1);
    else ++beeps_;
  }
  bool Handle(int key) {
    if (key >= 0x20 && key <= 0xFF) {
      if (insert_ && !text_area::reference::InsertBlank(t_, pos_, nullptr)) {
        ++beeps_;
        return true;
      }
      t_[pos_] = static_cast<uint8_t>(key);
      Right();
      return true;
    }
    switch (key) {
      case k::kRight: Right(); break;
      case k::kLeft:
        if (pos_ == 0) ++beeps_;
        else MoveTo(pos_ - 1);
        break;
      case k::kUp:
        if (line() == 0) ++beeps_;
        else MoveTo(pos_ - w_);
        break;
      case k::kDown:
      case k::kEnter:
        if (line() + 1 < lines_) {
          MoveTo(key == k::kDown ? pos_ + w_ : LineStart() + w_);
        } else {
          if (pos_ % w_ == 0) return false;
          if (key == k::kDown) ++beeps_;
          MoveTo(LineStart());
        }
        break;
      case k::kPgDn:
      case k::kPgUp: {
        const int target =
            std::clamp(view_ + (key == k::kPgDn ? rows_ : -rows_), 0, lines_ - rows_);
        if (target == view_) ++beeps_;
        pos_ += static_cast<long>(target - view_) * w_;
        view_ = target;
        break;
      }
      case k::kBackspace:
        if (pos_ == 0) {
          ++beeps_;
          break;
        }
        MoveTo(pos_ - 1);
        t_[pos_] = ' ';
        if (insert_) text_area::reference::DeleteAt(t_, pos_, nullptr);
        break;
      case k::kDel:
        if (!text_area::reference::DeleteAt(t_, pos_, nullptr)) ++beeps_;
        break;
      case k::kPadStar:
        if (!text_area::reference::InsertBlank(t_, pos_, nullptr)) ++beeps_;
        break;
      case k::kIns: insert_ = !insert_; break;
      case k::kTab: {
        const long target = LineStart() + (pos_ % w_ + 1) / 10 * 10 + 10 - 1;
        if (target >= size()) ++beeps_;
        else MoveTo(target);
        break;
      }
      case k::kCtrlEnd:
        for (long p = pos_; p < LineStart() + w_; ++p) t_[p] = ' ';
        break;
    }
    return true;
  }

  text_area::Text t_;
  const int w_, lines_, rows_;
  bool insert_;
  long pos_ = 0;
  int view_ = 0;
  int beeps_ = 0;
  bool wrap_next_ = true;
  bool settled_ = false;  // settled_text_ is a text a pass leaves as it is
  text_area::Text settled_text_;
};

// A text the model tests run on, with a field of w columns showing rows.
struct Shape {
  const char* name;
  std::string text;
  int w, rows;
  int scripts = 8, runs = 0;  // the reference's wrap pass is slow on long full texts
};

// Keys typed one by one, or pasted.
struct Part {
  bool pasted;
  std::vector<int> keys;
};

// The field with word wrap and the model run the same keys: the same text,
// cursor and beeps, where a paste that beeps in the model beeps once.
void ExpectAgreesWithTheModel(const std::string& text, int w, int rows, bool insert,
                              const std::vector<Part>& parts) {
  ReferenceEditor model(text, w, rows, insert);
  bool editing = true;
  int beeps = 0;
  std::vector<int> keys;
  std::vector<bool> pasted;
  for (const Part& part : parts) {
    keys.insert(keys.end(), part.keys.begin(), part.keys.end());
    pasted.insert(pasted.end(), part.keys.size(), part.pasted);
    if (!editing) continue;
    const int before = model.beeps();
    editing = model.Run(part.keys);
    const int beeped = model.beeps() - before;
    beeps += part.pasted ? std::min(beeped, 1) : beeped;
  }
  Field f;
  f.rows = rows;
  f.cols = w;
  f.insert = insert;
  f.options.word_wrap = true;
  FakeHost host;
  const Outcome r = RunKeys(host, text, keys, f, pasted);
  ASSERT_EQ(r.end.has_value(), !editing);
  EXPECT_EQ(r.beeps, beeps);
  if (editing) {
    ASSERT_EQ(r.shown, model.text());
    EXPECT_EQ(r.row, model.row());
    EXPECT_EQ(r.col, model.col());
  } else {
    ASSERT_EQ(r.var, model.text());
  }
}

// A model test's scripts on one shape: the keys for the field and the
// model, and whether the field starts in insert mode.
struct Script {
  bool insert;
  std::vector<Part> parts;
};
struct ShapeScripts {
  Shape shape;
  std::vector<Script> scripts;
};

// A model test is cut into shards that run side by side: a script on a
// long text is a shard of its own, the scripts on a small text are one
// shard. All the scripts come from one random sequence, drawn once, shape
// after shape, whichever shard runs.
struct Shard {
  const ShapeScripts* on;
  size_t first, count;
};

std::vector<Shard> Shards(const std::vector<ShapeScripts>& all) {
  std::vector<Shard> shards;
  for (const ShapeScripts& s : all) {
    const bool long_text = s.shape.text.size() / s.shape.w >= 200;
    if (!long_text) {
      shards.push_back({&s, 0, s.scripts.size()});
      continue;
    }
    for (size_t i = 0; i < s.scripts.size(); ++i) shards.push_back({&s, i, 1});
  }
  return shards;
}

class ModelShard : public testing::TestWithParam<Shard> {
 protected:
  static void Check(const Shard& shard, const char* what) {
    const ShapeScripts& s = *shard.on;
    for (size_t i = shard.first; i < shard.first + shard.count; ++i) {
      SCOPED_TRACE(std::string(s.shape.name) + ", " + what + " " + std::to_string(i));
      const Script& script = s.scripts[i];
      ExpectAgreesWithTheModel(s.shape.text, s.shape.w, s.shape.rows, script.insert, script.parts);
    }
  }
};

// "full_200_lines_3" for script 3 of a long text, "small_long_words" for
// the scripts of a small one.
std::string ShardName(const testing::TestParamInfo<Shard>& p) {
  std::string name;
  for (const char* c = p.param.on->shape.name; *c; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    else if (!name.empty() && name.back() != '_') name += '_';
  }
  if (p.param.count == 1) name.append(1, '_').append(std::to_string(p.param.first));
  return name;
}

// Random key scripts, heavy on typing and deleting, on the texts that are
// hard for the operations.
const std::vector<ShapeScripts>& RandomKeyScripts() {
  static const std::vector<ShapeScripts> all = [] {
    namespace texts = text_area::texts;
    std::string full_blank_end = texts::Full(200, 76, 2);
    full_blank_end.back() = ' ';
    const Shape shapes[] = {
        {"full 200 lines", texts::Full(200, 76, 1), 76, 20, 6, 40},
        {"full, a blank at the end", full_blank_end, 76, 20, 6, 40},
        {"blank in the last column", texts::BlankLastColumn(200, 76, 3), 76, 20, 8, 60},
        {"words and gaps, 200 lines", texts::Mixed(200, 76, 7, 12, 3, true), 76, 20, 8, 60},
        {"words and gaps, 800 lines", texts::Mixed(800, 76, 4, 12, 3, false), 76, 20, 3, 30},
        {"full 800 lines", texts::Full(800, 76, 5), 76, 20, 2, 12},
        {"small, long words", texts::Mixed(6, 12, 6, 14, 2, true), 12, 4, 300, 40},
    };
    const int keys[] = {'a',       'b',           ' ',           'x',      ' ',
                        k::kRight, k::kRight,     k::kLeft,      k::kDown, k::kUp,
                        k::kEnter, k::kBackspace, k::kBackspace, k::kDel,  k::kDel,
                        k::kIns,   k::kPadStar,   k::kPgDn,      k::kPgUp, k::kCtrlEnd};
    std::mt19937 rng(1313);
    std::vector<ShapeScripts> out;
    for (const Shape& shape : shapes) {
      ShapeScripts& s = out.emplace_back(ShapeScripts{shape, {}});
      for (int script = 0; script < shape.scripts; ++script) {
        std::vector<int> ks;
        const int length = shape.runs / 2 + static_cast<int>(rng() % shape.runs);
        for (int i = 0; i < length; ++i) {
          // Runs of one key, so the cursor reaches line ends and far lines.
          const int key = keys[rng() % std::size(keys)];
          const int times = key == k::kIns ? 1 : 1 + static_cast<int>(rng() % 8);
          ks.insert(ks.end(), times, key);
        }
        s.scripts.push_back({script % 2 == 1, {{false, ks}}});
      }
    }
    return out;
  }();
  return all;
}

// Pasted text comes as typed keys: its characters, Enter for each line end
// and Tab for each tab. Pastes of words, line ends and tabs at the top, in
// the middle and near the end of the texts, in both modes, one after
// another with cursor moves between.
const std::vector<ShapeScripts>& PasteScripts() {
  static const std::vector<ShapeScripts> all = [] {
    namespace texts = text_area::texts;
    const Shape shapes[] = {
        {"full 200 lines", texts::Full(200, 76, 11), 76, 20},
        {"blank in the last column", texts::BlankLastColumn(200, 76, 12), 76, 20},
        {"words and gaps", texts::Mixed(200, 76, 13, 12, 3, true), 76, 20},
        {"short words", texts::ShortWords(200, 76, 14), 76, 20},
        {"cascade", texts::Cascade(76, 15), 76, 20},
        {"small, long words", texts::Mixed(6, 12, 16, 14, 2, true), 12, 4},
    };
    std::mt19937 rng(2626);
    // A paste: words apart by blanks, now and then a tab or a line end (a
    // blank line too).
    const auto paste = [&rng](std::vector<int>& ks, int length) {
      for (int i = 0; i < length; ++i) {
        const int r = static_cast<int>(rng() % 40);
        if (r == 0) ks.push_back(k::kTab);
        else if (r <= 2) ks.push_back(k::kEnter);
        else if (r <= 8) ks.push_back(' ');
        else ks.push_back('a' + static_cast<int>(rng() % 26));
      }
    };
    std::vector<ShapeScripts> out;
    for (const Shape& shape : shapes) {
      ShapeScripts& s = out.emplace_back(ShapeScripts{shape, {}});
      for (int script = 0; script < 8; ++script) {
        std::vector<Part> parts;
        for (int part = 0; part < 3; ++part) {
          // To the top, the middle or near the end, and along the line.
          const int lines = static_cast<int>(shape.text.size()) / shape.w;
          const int where = static_cast<int>(rng() % 3);
          const int down = where == 0 ? 0 : where == 1 ? lines / 2 : lines - 2;
          Part moves{false, {}};
          moves.keys.insert(moves.keys.end(), static_cast<size_t>(lines), k::kUp);
          moves.keys.insert(moves.keys.end(), static_cast<size_t>(down), k::kDown);
          moves.keys.insert(moves.keys.end(), rng() % shape.w, k::kRight);
          parts.push_back(moves);
          Part pasted{true, {}};
          paste(pasted.keys, 20 + static_cast<int>(rng() % 300));
          parts.push_back(pasted);
        }
        s.scripts.push_back({script % 2 == 1, parts});
      }
    }
    return out;
  }();
  return all;
}

// The field with word wrap and the model end up with the same text, cursor
// and beeps.
class RandomKeyModel : public ModelShard {};
TEST_P(RandomKeyModel, ScriptsAgreeWithTheReference) { Check(GetParam(), "script"); }
INSTANTIATE_TEST_SUITE_P(TextAreaModel, RandomKeyModel,
                         testing::ValuesIn(Shards(RandomKeyScripts())), ShardName);

// The same text, cursor and beeps as the model typing the pastes one by
// one, where a paste that beeps in the model beeps once.
class PasteModel : public ModelShard {};
TEST_P(PasteModel, ScriptsAgreeWithTheReference) { Check(GetParam(), "paste script"); }
INSTANTIATE_TEST_SUITE_P(TextAreaModel, PasteModel, testing::ValuesIn(Shards(PasteScripts())),
                         ShardName);

// The refused keys of a paste beep once, when its last key has been
// handled and before the next key is waited for; typed keys beep each.
TEST(TextAreaPaste, RefusedKeysOfAPasteBeepOnceAtItsEnd) {
  const std::string full = Lines({"abcdefghij", "abcdefghij", "abcdefghij", "abcdefghij"});
  FakeHost host;
  std::vector<int> beeps_at_read;
  host.on_read = [&](int) { beeps_at_read.push_back(host.beeps); };
  Field f;
  f.insert = true;
  const std::vector<int> keys = {'x', 'x', 'x', 'x', 'x', k::kLeft, 'y'};
  const Outcome r = RunKeys(host, full, keys, f, {true, true, true, true, true, false, false});
  EXPECT_EQ(r.shown, full);
  // Reads 0-4 are the paste, 5 the Left (at the start: a beep), 6 the y
  // (no room: a beep), 7 finds no key.
  EXPECT_EQ(beeps_at_read, (std::vector<int>{0, 0, 0, 0, 0, 1, 2, 3}));
}

// A beep sounds over the frame its key leaves (the beep shows the frame,
// which is then rendered once): Down on the last line moves the cursor to
// column 1 after the beep is due, and a paste's last key changes the text
// after its refused keys.
TEST(TextAreaPaste, TheBeepShowsTheFrameItsKeyLeaves) {
  const std::string full = Lines({"abcdefghij", "abcdefghij", "abcdefghij", "abcdefghij"});
  const std::string roomy = Lines({"abcdefgh", "abcdefghij", "abcdefghij", "abcdefghij"});
  const struct {
    const char* name;
    std::string text;
    bool insert;
    std::vector<int> keys;
    std::vector<bool> pasted;
  } cases[] = {
      {"DownOnTheLastLine", roomy, false, {k::kDown, k::kDown, k::kDown, k::kRight, k::kDown}, {}},
      {"PasteEndingInAChange", roomy, true, {'x', 'x', 'x', k::kDel}, {true, true, true, true}},
      {"PasteOfRefusedKeys", full, true, {'x', 'x'}, {true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    struct Frame {
      CellGrid cells;
      int row, col;
      bool operator==(const Frame&) const = default;
    };
    const auto frame = [&host] {
      return Frame{host.console.cells(), host.console.cursor_row(), host.console.cursor_col()};
    };
    std::optional<Frame> at_beep, at_read;
    host.on_beep = [&] { at_beep = frame(); };
    host.on_read = [&](int) {
      if (at_beep && !at_read) at_read = frame();
    };
    Field f;
    f.insert = c.insert;
    const Outcome r = RunKeys(host, c.text, c.keys, f, c.pasted);
    EXPECT_EQ(r.beeps, 1);
    ASSERT_TRUE(at_beep && at_read);
    EXPECT_TRUE(*at_beep == *at_read) << "beep at " << at_beep->row << "," << at_beep->col
                                      << ", key read at " << at_read->row << "," << at_read->col;
  }
}

}  // namespace
}  // namespace tq
