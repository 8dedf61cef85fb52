// SHO_E and UPD_BIBLE on the in-memory console with a myth file in a
// temporary directory: the list window and its scrolling, paging, the
// update form's cells, saving and abandoning an edit, the empty file, and
// the failures the form shows in the program-stop box.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/printer_watch.h"
#include "app/program.h"
#include "platform/break_flag.h"
#include "platform/file_io.h"
#include "platform/key_codes.h"
#include "platform/printer.h"
#include "screen/engine.h"
#include "store/file_set.h"
#include "store/myth_file.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_console.h"
#include "tests/temp_dir.h"

namespace tq {
namespace {

namespace k = key;
constexpr const char* kOwner = "TEST";

// Remembers the screen each time a key is awaited.
class SeeingConsole : public FakeConsole {
 public:
  int ReadKey() override {
    if (before_key) before_key(seen.size());
    seen.push_back(cells());
    shapes.push_back(cursor_shape());
    return FakeConsole::ReadKey();
  }
  // Runs before key number n (from 0) is read: what another user of the
  // file might do meanwhile.
  std::function<void(size_t n)> before_key;
  std::vector<CellGrid> seen;
  std::vector<CursorShape> shapes;
};

std::string Row(const CellGrid& g, int row, int first, int last) {
  std::string s;
  for (int c = first; c <= last; ++c) s += static_cast<char>(g[(row - 1) * kScreenCols + c - 1].ch);
  return s;
}
uint8_t AttrOf(const CellGrid& g, int row, int col) {
  return g[(row - 1) * kScreenCols + col - 1].attr;
}

class NoPrinter : public Printer {
 public:
  int Claim() override { return 0; }
  int Write(std::string_view) override { return 0; }
  int Release() override { return 0; }
};

// The text of line n of a record: key, line number, words.
std::string LineText(char key, int n) {
  char text[40];
  std::snprintf(text, sizeof text, "%c%03d myth and fact", key, n);
  return text;
}

LoadRecord FullRecord(char key) {
  LoadRecord r{static_cast<uint8_t>(key), {}};
  r.memo.fill(' ');
  for (int n = 1; n <= kMemoLines; ++n) {
    const std::string t = LineText(key, n);
    std::copy(t.begin(), t.end(), r.memo.begin() + (n - 1) * kMemoLineWidth);
  }
  return r;
}

std::string Memo(MythFile& f) { return std::string(f.memo().begin(), f.memo().end()); }

const std::string kListTop = "\xC9" + std::string(40, '\xCD') + "\xBB";
std::string ListLine1(char key, bool i_shown = true) {
  return std::string("\xBA  Press Enter to Read ") + key + (i_shown ? "i" : " ") +
         "ble TaleQuarry  \xBA";
}
std::string ListLine2(char key) {
  return "\xBA" + std::string(22, ' ') + key + std::string(17, ' ') + "\xBA";
}

// The list opens from the menu item at row 12, column 30, width 22: rows
// 13-17, columns 20-61; the bar lies on rows 15 and 16, columns 42-44.
constexpr int kListRow = 15, kBarCol = 42;

class Reading : public ::testing::Test {
 protected:
  void SetUp() override { TakeBreak(); }
  void TearDown() override { TakeBreak(); }

  // As if another program had done it: the first record in key order goes
  // away while the list waits for its first key.
  void DeleteFirstRecordBeforeTheFirstKey() {
    con_.before_key = [this](size_t n) {
      if (n != 0) return;
      bible_.SetToStartOfKey();
      bible_.Next();
      bible_.Delete();
    };
  }

  void Load(const std::vector<LoadRecord>& records) {
    ASSERT_TRUE(WriteNewFileSet(fs_, dir_.path(), kOwner, records, false).ok());
    bible_.Open();
    ASSERT_EQ(bible_.ErrorCode(), 0);
  }
  void Keys(std::initializer_list<int> keys) { con_.Type(keys); }

  void RunList() {
    engine_.SetLastOutput(OutputPos{12, 30, 22, 1});
    SHO_E(p_);
    EXPECT_EQ(con_.keys_left(), 0u) << "every typed key was read";
  }

  // The records on disk, read through a second opening of the files.
  std::vector<std::pair<char, std::string>> OnDisk() {
    bible_.Close();
    MythFile again(fs_, dir_.path(), kOwner);
    again.Open();
    std::vector<std::pair<char, std::string>> out;
    again.SetToStartOfKey();
    while (!again.Eof()) {
      again.Next();
      out.push_back({static_cast<char>(again.initial()), Memo(again)});
    }
    return out;
  }

  // Which list line the bar is painted on in a screen (0 = none).
  static int BarLine(const CellGrid& g) {
    for (int line = 1; line <= 2; ++line)
      if (AttrOf(g, kListRow + line - 1, kBarCol) == 0x07 &&
          AttrOf(g, kListRow + line - 1, kBarCol + 2) == 0x07)
        return line;
    return 0;
  }

  PosixFileSystem fs_;
  testing::TempDir dir_;
  SeeingConsole con_;
  Engine engine_{con_, "test"};
  MythFile bible_{fs_, dir_.path(), kOwner};
  NoPrinter printer_;
  FakeClock clock_;
  PrinterWatch watch_{engine_};
  Program p_{engine_, bible_, printer_, clock_, watch_};
};

TEST_F(Reading, ListWindowAndItsColours) {
  Load({FullRecord('B')});
  Keys({k::kEsc});
  RunList();
  ASSERT_EQ(con_.seen.size(), 1u);
  const CellGrid& g = con_.seen[0];
  EXPECT_EQ(Row(g, 13, 20, 61), kListTop);
  EXPECT_EQ(Row(g, 14, 20, 61), "\xBA" + std::string(40, ' ') + "\xBA");
  EXPECT_EQ(Row(g, 15, 20, 61), ListLine1('B'));
  EXPECT_EQ(Row(g, 16, 20, 61), ListLine2(' '));
  EXPECT_EQ(Row(g, 17, 20, 61), "\xC8" + std::string(40, '\xCD') + "\xBC");
  // Columns 23-58 of the first line read as one highlighted phrase.
  for (int c = 23; c <= 58; ++c) EXPECT_EQ(AttrOf(g, 15, c), 0x07) << "column " << c;
  EXPECT_EQ(AttrOf(g, 15, 22), 0x70);
  EXPECT_EQ(AttrOf(g, 15, 59), 0x70);
  EXPECT_EQ(AttrOf(g, 16, kBarCol), 0x70);
  EXPECT_EQ(AttrOf(g, 13, 20), 0x70);
  // Leaving restores what lay beneath.
  EXPECT_EQ(Row(con_.cells(), 15, 20, 61), std::string(42, ' '));
  EXPECT_EQ(p_.record_action, 0);
}

TEST_F(Reading, OneRecordListDoesNotMove) {
  Load({FullRecord('B')});
  Keys({k::kDown, k::kUp, k::kPgDn, k::kPgUp, k::kCtrlPgDn, k::kCtrlPgUp, k::kEsc});
  RunList();
  ASSERT_EQ(con_.seen.size(), 7u);
  for (const CellGrid& g : con_.seen) {
    EXPECT_EQ(Row(g, 15, 20, 61), ListLine1('B'));
    EXPECT_EQ(Row(g, 16, 20, 61), ListLine2(' '));
    EXPECT_EQ(BarLine(g), 1);
  }
}

TEST_F(Reading, ThreeRecordsScrollAndTheIScrollsAway) {
  Load({FullRecord('C'), FullRecord('A'), FullRecord('B')});
  Keys({k::kDown, k::kDown, k::kUp, k::kUp, k::kEsc});
  RunList();
  ASSERT_EQ(con_.seen.size(), 5u);
  struct Expect {
    char line1, line2;
    bool i_shown;
    int bar;
  } expect[] = {
      {'A', 'B', true, 1},   // first page
      {'A', 'B', true, 2},   // Down on line 1 moves the bar
      {'B', 'C', false, 2},  // Down on line 2 scrolls; the "i" goes up and away
      {'B', 'C', false, 1}, {'A', 'B', false, 1},  // Up on line 1 scrolls back; the "i" stays away
  };
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const CellGrid& g = con_.seen[i];
    EXPECT_EQ(Row(g, 15, 20, 61), ListLine1(expect[i].line1, expect[i].i_shown));
    EXPECT_EQ(Row(g, 16, 20, 61), ListLine2(expect[i].line2));
    EXPECT_EQ(BarLine(g), expect[i].bar);
  }
}

TEST_F(Reading, PageKeys) {
  Load({FullRecord('A'), FullRecord('B'), FullRecord('C')});
  Keys({k::kPgDn, k::kPgDn, k::kPgUp, k::kPgUp, k::kCtrlPgDn, k::kCtrlPgUp, k::kEsc});
  RunList();
  ASSERT_EQ(con_.seen.size(), 7u);
  struct Expect {
    char line1, line2;
    int bar;
  } expect[] = {
      {'A', 'B', 1}, {'B', 'C', 1},  // one record after the page: the page moves by one
      {'B', 'C', 1},                 // the last record already on line 2: the same page
      {'A', 'B', 1}, {'A', 'B', 1},  // the first record already on line 1
      {'B', 'C', 2},                 // Ctrl-PgDn: the last two, the bar on the last
      {'A', 'B', 1},                 // Ctrl-PgUp
  };
  for (size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    const CellGrid& g = con_.seen[i];
    EXPECT_EQ(Row(g, 15, 43, 43), std::string(1, expect[i].line1));
    EXPECT_EQ(Row(g, 16, 43, 43), std::string(1, expect[i].line2));
    EXPECT_EQ(BarLine(g), expect[i].bar);
  }
}

TEST_F(Reading, InsAndDelOnlyFlashTheFormWhileTheFileHasRecords) {
  Load({FullRecord('A'), FullRecord('B')});
  Keys({k::kIns, k::kDel, k::kEsc});
  RunList();
  ASSERT_EQ(con_.seen.size(), 3u);
  for (const CellGrid& g : con_.seen) EXPECT_EQ(Row(g, 15, 43, 43), "A");
  EXPECT_EQ(OnDisk().size(), 2u);
  EXPECT_EQ(p_.record_action, 0);
}

TEST_F(Reading, FormCellsAndColours) {
  Load({FullRecord('B')});
  Keys({k::kEnter, k::kEsc, k::kEsc});
  RunList();
  ASSERT_EQ(con_.seen.size(), 3u);
  const CellGrid& g = con_.seen[1];  // the form waiting in its text area
  EXPECT_EQ(Row(g, 1, 1, 80), "\xC9" + std::string(29, '\xCD') + " Bible Talequarry " +
                                  std::string(31, '\xCD') + "\xBB");
  const std::string box_top = "\xDA" + std::string(6, '\xC4') + "\xBF";
  EXPECT_EQ(Row(g, 2, 1, 80), "\xBA" + std::string(10, ' ') + box_top + std::string(40, ' ') +
                                  box_top + std::string(12, ' ') + "\xBA");
  EXPECT_EQ(Row(g, 3, 1, 80), "\xBA" + std::string(10, ' ') + "\xB3 MYTH \xB3" +
                                  std::string(8, ' ') + "(Page Up & Down to Read)" +
                                  std::string(8, ' ') + "\xB3 FACT \xB3" + std::string(12, ' ') +
                                  "\xBA");
  EXPECT_EQ(Row(g, 25, 1, 80),
            "\xC8\xCD F1 - Help " + std::string(42, '\xCD') + " Hit Escape to Return \xCD\xCD\xBC");
  EXPECT_EQ(Row(g, 5, 1, 2), "\xBA ");
  EXPECT_EQ(Row(g, 5, 3, 20), LineText('B', 1));
  EXPECT_EQ(Row(g, 24, 3, 20), LineText('B', 20));
  EXPECT_EQ(Row(g, 24, 79, 80), " \xBA");
  EXPECT_EQ(AttrOf(g, 3, 28), 0x3B);
  EXPECT_EQ(AttrOf(g, 3, 51), 0x3B);
  EXPECT_EQ(AttrOf(g, 3, 14), 0x3F);
  EXPECT_EQ(AttrOf(g, 25, 56), 0x3E);
  for (int c = 61; c <= 66; ++c) EXPECT_EQ(AttrOf(g, 25, c), 0xBE) << "Escape blinks";
  EXPECT_EQ(AttrOf(g, 25, 67), 0x3E);
  EXPECT_EQ(AttrOf(g, 25, 77), 0x3E);
  EXPECT_EQ(AttrOf(g, 25, 78), 0x3F);
  EXPECT_EQ(AttrOf(g, 12, 40), 0x3F);
  // Back on the list after Esc, unchanged.
  EXPECT_EQ(Row(con_.seen[2], 15, 20, 61), ListLine1('B'));
}

TEST_F(Reading, EnterAndCtrlEnterOpenTheFormOnTheHighlightedRecord) {
  Load({FullRecord('A'), FullRecord('B')});
  for (int open : {k::kEnter, k::kCtrlEnter}) {
    SCOPED_TRACE(open);
    SeeingConsole con;
    Engine engine(con, "test");
    PrinterWatch watch{engine};
    Program p{engine, bible_, printer_, clock_, watch};
    con.Type({k::kDown, open, k::kEsc, k::kEsc});
    engine.SetLastOutput(OutputPos{12, 30, 22, 1});
    SHO_E(p);
    ASSERT_EQ(con.seen.size(), 4u);
    EXPECT_EQ(Row(con.seen[2], 1, 32, 32), "B");
    EXPECT_EQ(Row(con.seen[2], 5, 3, 6), "B001");
    EXPECT_EQ(BarLine(con.seen[3]), 2) << "back on the list as it was";
    EXPECT_EQ(p.record_action, 0);
  }
}

TEST_F(Reading, PgDnThroughAllTwoHundredLines) {
  Load({FullRecord('B')});
  std::vector<int> keys = {k::kEnter};
  for (int i = 0; i < 10; ++i) keys.push_back(k::kPgDn);
  keys.push_back(k::kCtrlEsc);
  keys.push_back(k::kEsc);
  for (int key : keys) con_.Type(key);
  RunList();
  ASSERT_EQ(con_.seen.size(), 13u);
  for (int page = 0; page < 10; ++page) {
    SCOPED_TRACE(page);
    const CellGrid& g = con_.seen[1 + page];
    EXPECT_EQ(Row(g, 5, 3, 20), LineText('B', page * 20 + 1));
    EXPECT_EQ(Row(g, 24, 3, 20), LineText('B', page * 20 + 20));
  }
  // The tenth PgDn, with lines 181-200 shown, only beeps.
  EXPECT_EQ(Row(con_.seen[11], 5, 3, 20), LineText('B', 181));
  EXPECT_EQ(con_.beeps().size(), 1u);
}

TEST_F(Reading, EditSavedWithCtrlEnterIsOnDisk) {
  Load({FullRecord('A'), FullRecord('B')});
  Keys({k::kDown, k::kEnter, 'X', 'Y', k::kCtrlEnter, k::kEsc});
  RunList();
  const auto disk = OnDisk();
  ASSERT_EQ(disk.size(), 2u);
  EXPECT_EQ(disk[1].first, 'B');
  EXPECT_EQ(disk[1].second.substr(0, 18), "XY" + LineText('B', 1).substr(2));
  EXPECT_EQ(disk[1].second.substr(76, 18), LineText('B', 2));
  EXPECT_EQ(disk[0].second.substr(0, 18), LineText('A', 1));
  // The page is rebuilt around the rewritten record: the last one, so the
  // last page with the bar on line 2.
  EXPECT_EQ(BarLine(con_.seen.back()), 2);
  EXPECT_EQ(p_.record_action, 0);
}

TEST_F(Reading, DownAtTheEndOfTheTextWrites) {
  Load({FullRecord('B')});
  std::vector<int> keys = {k::kEnter, k::kCtrlPgDn};
  for (int i = 0; i < 19; ++i) keys.push_back(k::kDown);
  keys.push_back('Z');
  keys.push_back(k::kDown);  // not at column 1: beep, to column 1
  keys.push_back(k::kDown);  // leaves forwards: the record is rewritten
  keys.push_back(k::kEsc);
  for (int key : keys) con_.Type(key);
  RunList();
  const auto disk = OnDisk();
  ASSERT_EQ(disk.size(), 1u);
  EXPECT_EQ(disk[0].second.substr(199 * 76, 18), "Z" + LineText('B', 200).substr(1));
  EXPECT_EQ(con_.beeps().size(), 1u);
}

TEST_F(Reading, AbandonedEditsLeaveTheFileAlone) {
  struct Case {
    const char* name;
    std::initializer_list<int> keys;
  } cases[] = {
      {"Esc undoes, Esc leaves", {k::kEnter, 'X', k::kEsc, k::kEsc, k::kEsc}},
      {"Ctrl-Esc", {k::kEnter, 'X', k::kCtrlEsc, k::kEsc}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    PosixFileSystem fs;
    ASSERT_TRUE(WriteNewFileSet(fs, dir.path(), kOwner, {FullRecord('B')}, false).ok());
    MythFile bible(fs, dir.path(), kOwner);
    bible.Open();
    SeeingConsole con;
    Engine engine(con, "test");
    PrinterWatch watch{engine};
    Program p{engine, bible, printer_, clock_, watch};
    con.Type(c.keys);
    SHO_E(p);
    EXPECT_EQ(con.keys_left(), 0u);
    bible.Close();
    MythFile again(fs, dir.path(), kOwner);
    again.Open();
    again.SetToStartOfKey();
    again.Next();
    const LoadRecord original = FullRecord('B');
    EXPECT_EQ(Memo(again), std::string(original.memo.begin(), original.memo.end()));
    EXPECT_EQ(p.record_action, 0);
  }
}

// The record under the bar disappears before Enter: the form is not
// opened and the page is rebuilt from the first record.
TEST_F(Reading, EnterOnARecordNoLongerThere) {
  Load({FullRecord('A'), FullRecord('B'), FullRecord('C')});
  DeleteFirstRecordBeforeTheFirstKey();
  Keys({k::kEnter, k::kEsc});
  RunList();
  ASSERT_EQ(con_.seen.size(), 2u) << "no form in between";
  EXPECT_EQ(Row(con_.seen[1], 15, 43, 43), "B");
  EXPECT_EQ(Row(con_.seen[1], 16, 43, 43), "C");
  EXPECT_EQ(BarLine(con_.seen[1]), 1);
}

// Del on a record that is gone does nothing: no form, the page as it was.
TEST_F(Reading, DelOnARecordNoLongerThere) {
  Load({FullRecord('A'), FullRecord('B'), FullRecord('C')});
  DeleteFirstRecordBeforeTheFirstKey();
  Keys({k::kDel, k::kEsc});
  RunList();
  ASSERT_EQ(con_.seen.size(), 2u) << "no form in between";
  EXPECT_EQ(Row(con_.seen[1], 15, 43, 43), "A");
  EXPECT_EQ(Row(con_.seen[1], 16, 43, 43), "B");
  EXPECT_EQ(OnDisk().size(), 2u);
}

// The record is deleted while the form is open: the rewrite is refused,
// the stop box shows the cut error text, and Enter there returns to the
// list, rebuilt from the first record.
TEST_F(Reading, RewriteOfARecordNoLongerThereShowsTheStopBox) {
  Load({FullRecord('A'), FullRecord('B')});
  con_.before_key = [&](size_t n) {
    if (n == 2) bible_.Delete();  // the form's record, read by Enter
  };
  Keys({k::kDown, k::kEnter, k::kCtrlEnter, k::kEnter, k::kEsc});
  RunList();
  ASSERT_EQ(con_.seen.size(), 5u);
  EXPECT_EQ(Row(con_.seen[2], 5, 3, 6), "B001") << "the form on B";
  const std::string box = Row(con_.seen[3], 13, 16, 65);
  EXPECT_NE(box.find("'Error: RECORD NOT AVAILABLE Chan'"), std::string::npos) << box;
  EXPECT_EQ(AttrOf(con_.seen[3], 13, 16), 0x4F);
  EXPECT_EQ(Row(con_.seen[4], 15, 43, 43), "A");
  EXPECT_EQ(Row(con_.seen[4], 16, 43, 43), " ");
  EXPECT_EQ(p_.record_action, 0);
  const auto disk = OnDisk();
  ASSERT_EQ(disk.size(), 1u);
  EXPECT_EQ(disk[0].first, 'A');
}

TEST_F(Reading, EmptyFileGoesStraightToTheAddForm) {
  Load({});
  // The form opens at once; the typed text is added under a blank key.
  Keys({'N', 'e', 'w', k::kCtrlEnter,
        // The list then holds a record whose bar cells are all blank: the
        // key is read on the list itself. Enter opens that record.
        k::kEnter, k::kEsc,
        // Esc leaves the list.
        k::kEsc});
  RunList();
  ASSERT_EQ(con_.seen.size(), 7u);
  EXPECT_EQ(Row(con_.seen[0], 1, 31, 48), "  ible Talequarry ");
  EXPECT_EQ(Row(con_.seen[0], 5, 3, 10), std::string(8, ' '));
  EXPECT_EQ(Row(con_.seen[4], 15, 42, 44), "   ");
  EXPECT_EQ(BarLine(con_.seen[4]), 1) << "the bar is shown on the blank line";
  EXPECT_EQ(Row(con_.seen[5], 5, 3, 10), "New     ") << "Enter opened the new record";
  const auto disk = OnDisk();
  ASSERT_EQ(disk.size(), 1u);
  EXPECT_EQ(disk[0].first, ' ');
  EXPECT_EQ(disk[0].second.substr(0, 4), "New ");
}

// On the list whose bar cells are all blank, keys the list cannot use beep
// as they do on any list (F1 among them) and the key after them is read.
TEST_F(Reading, BlankListBeepsAtKeysItCannotUse) {
  Load({});
  Keys({'N', k::kCtrlEnter, k::kF1, k::Alt('X'), k::kEsc});
  RunList();
  ASSERT_EQ(con_.seen.size(), 5u);
  EXPECT_EQ(con_.beeps().size(), 2u);
  for (size_t i = 2; i < 5; ++i) EXPECT_EQ(BarLine(con_.seen[i]), 1) << i;
  ASSERT_EQ(OnDisk().size(), 1u);
}

TEST_F(Reading, EmptyFileLeftWithoutAddingReturns) {
  Load({});
  Keys({k::kEsc});
  RunList();
  EXPECT_EQ(con_.seen.size(), 1u);
  EXPECT_TRUE(OnDisk().empty());
  EXPECT_EQ(p_.record_action, 0);
}

// UPD_BIBLE called directly, as SHO_E would with the buffer prepared.
class Form : public Reading {
 protected:
  void RunForm(int16_t action) {
    p_.record_action = action;
    engine_.SetLastOutput(OutputPos{15, 42, 3, 1});
    UPD_BIBLE(p_);
    EXPECT_EQ(con_.keys_left(), 0u);
  }
};

TEST_F(Form, AddOrDeleteWithRecordsReturnsAtOnce) {
  Load({FullRecord('B')});
  for (int16_t action : {kActionAdd, kActionDelete}) {
    RunForm(action);
    EXPECT_EQ(p_.record_action, action);
  }
  EXPECT_TRUE(con_.seen.empty());
  EXPECT_EQ(OnDisk().size(), 1u);
}

TEST_F(Form, RewriteWithoutCurrentRecordShowsTheCutErrorText) {
  Load({FullRecord('B')});
  bible_.Get(0);  // no current record
  Keys({k::kCtrlEnter, k::kEnter});
  RunForm(kActionChange);
  ASSERT_EQ(con_.seen.size(), 2u);
  EXPECT_NE(Row(con_.seen[1], 13, 16, 65).find("'Error: RECORD NOT AVAILABLE Chan'"),
            std::string::npos)
      << Row(con_.seen[1], 13, 16, 65);
  EXPECT_EQ(p_.record_action, 0) << "continuing from the box counts as done";
  EXPECT_EQ(Row(con_.cells(), 13, 16, 65), std::string(50, ' ')) << "box and form closed";
}

// A rewrite refused as a duplicate key (the buffer's key changed under the
// form to one another record holds) goes back into the text area, which
// waits for a key with the text as it was stored; nothing is written.
TEST_F(Form, DuplicateKeyGoesBackIntoTheTextAndWaits) {
  Load({FullRecord('A'), FullRecord('B')});
  bible_.SetToStartOfKey();
  bible_.Next();
  bible_.Next();  // B
  con_.before_key = [&](size_t n) {
    if (n == 0) bible_.initial() = 'A';
  };
  Keys({k::kRight, 'Q', k::kCtrlEnter, k::kCtrlEsc});
  RunForm(kActionChange);
  ASSERT_EQ(con_.seen.size(), 4u) << "the form waited again after the refused rewrite";
  EXPECT_EQ(Row(con_.seen[3], 5, 3, 6), "BQ01");
  EXPECT_EQ(con_.cursor_row(), 5);
  EXPECT_EQ(p_.record_action, kActionChange);
  const auto disk = OnDisk();
  ASSERT_EQ(disk.size(), 2u);
  EXPECT_EQ(disk[1].first, 'B');
  EXPECT_EQ(disk[1].second.substr(0, 4), "B001");
}

TEST_F(Form, EscInTheStopBoxEndsTheProgram) {
  Load({FullRecord('B')});
  bible_.Get(0);
  for (int quit : {k::kEsc, k::kCtrlEsc}) {
    SCOPED_TRACE(quit);
    con_.Type({k::kCtrlEnter, quit});
    p_.record_action = kActionChange;
    engine_.SetLastOutput(OutputPos{15, 42, 3, 1});
    try {
      UPD_BIBLE(p_);
      ADD_FAILURE() << "the form returned";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.status, 0);
    }
    EXPECT_EQ(p_.record_action, kActionChange);
  }
  EXPECT_EQ(con_.keys_left(), 0u);
}

TEST_F(Form, DeleteOnTheEmptyFileWaitsAtThePause) {
  Load({});
  bible_.Get(0);
  // Ctrl-Enter at the pause only beeps; Enter tries the delete, which the
  // file layer refuses; Enter in the stop box closes the form.
  Keys({k::kCtrlEnter, k::kEnter, k::kEnter});
  RunForm(kActionDelete);
  ASSERT_EQ(con_.seen.size(), 3u);
  EXPECT_EQ(con_.beeps().size(), 1u);
  EXPECT_NE(Row(con_.seen[2], 13, 16, 65).find("'Error: RECORD NOT AVAILABLE Dele'"),
            std::string::npos);
  EXPECT_EQ(p_.record_action, 0);
  EXPECT_EQ(con_.cursor_shape(), CursorShape::kHidden);
}

// At the delete pause: another key beeps, Up walks back to field 1 which
// selects the pause again, F1 opens the about screen placed after the
// pause (row 5, column 79, width 0), and Esc closes the form.
TEST_F(Form, DeletePauseKeys) {
  Load({});
  bible_.Get(0);
  Keys({'x', k::kUp, k::kF1, k::kEnter, k::kEsc});
  RunForm(kActionDelete);
  ASSERT_EQ(con_.seen.size(), 5u);
  EXPECT_EQ(con_.beeps().size(), 1u) << "only the character key beeps";
  const CellGrid& about = con_.seen[3];
  EXPECT_EQ(Row(about, 6, 25, 25), "\xC9") << "the about screen at rows 6-16, columns 25-79";
  EXPECT_EQ(Row(about, 16, 79, 79), "\xBC");
  EXPECT_EQ(Row(con_.seen[4], 6, 25, 25), " ") << "closed again";
  EXPECT_EQ(p_.record_action, kActionDelete);
}

TEST_F(Form, DeletePauseLeftWithEsc) {
  Load({});
  Keys({k::kEsc});
  RunForm(kActionDelete);
  EXPECT_EQ(p_.record_action, kActionDelete);
}

// Ctrl-Enter at once rewrites the record unchanged and reports it done;
// typing and then Ctrl-Esc changes neither the file nor the buffer's memo.
TEST_F(Form, CtrlEnterAtOnceAndCtrlEscAfterTyping) {
  Load({FullRecord('B')});
  const LoadRecord original = FullRecord('B');
  const std::string text(original.memo.begin(), original.memo.end());
  struct Case {
    const char* name;
    std::vector<int> keys;
    int16_t action_after;
  } cases[] = {
      {"Ctrl-Enter at once", {k::kCtrlEnter}, kActionDone},
      {"typing, then Ctrl-Esc", {'X', 'Y', k::kCtrlEsc}, kActionChange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bible_.SetToStartOfKey();
    bible_.Next();
    for (int key : c.keys) con_.Type(key);
    RunForm(kActionChange);
    EXPECT_EQ(p_.record_action, c.action_after);
    EXPECT_EQ(Memo(bible_), text);
    const auto disk = OnDisk();
    ASSERT_EQ(disk.size(), 1u);
    EXPECT_EQ(disk[0].second, text);
    bible_.Open();
  }
}

TEST_F(Form, F1StoresTheTextIntoTheBufferButNotTheFile) {
  Load({FullRecord('B')});
  bible_.SetToStartOfKey();
  bible_.Next();
  const std::string before = Memo(bible_);
  Keys({k::kRight, 'Q', k::kF1, k::kEnter, k::kCtrlEsc});
  RunForm(kActionChange);
  ASSERT_EQ(con_.seen.size(), 5u);
  EXPECT_EQ(Row(con_.seen[3], 6, 13, 13), "\xC9") << "the about screen at rows 6-16, columns 13-67";
  EXPECT_EQ(Row(con_.seen[3], 16, 67, 67), "\xBC");
  // Back in the text area: cursor on its first line and column.
  EXPECT_EQ(Row(con_.seen[4], 5, 3, 4), "BQ");
  EXPECT_EQ(Memo(bible_).substr(0, 4), "BQ01");
  EXPECT_EQ(p_.record_action, kActionChange);
  EXPECT_EQ(OnDisk()[0].second, before);
}

TEST_F(Form, CursorShapesFollowTheInsertKey) {
  Load({FullRecord('B')});
  bible_.SetToStartOfKey();
  bible_.Next();
  engine_.insert_mode() = true;  // as left by an earlier field
  Keys({k::kIns, k::kCtrlEsc});
  RunForm(kActionChange);
  ASSERT_EQ(con_.shapes.size(), 2u);
  EXPECT_EQ(con_.shapes[0], CursorShape::kOverwrite) << "the form starts in overwrite mode";
  EXPECT_EQ(con_.shapes[1], CursorShape::kInsert);
  EXPECT_TRUE(engine_.insert_mode()) << "leaving restores the mode from before";
}

}  // namespace
}  // namespace tq
