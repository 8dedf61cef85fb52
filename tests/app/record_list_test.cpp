// SHO_E on the in-memory console: the list window and its scrolling, the
// page keys, the form opened on the highlighted record, records that went
// away under the bar, and the empty file that goes straight to the form.
#include <gtest/gtest.h>

#include "terminal/key_codes.h"
#include "tests/app/record_fixture.h"

namespace tq::test {
namespace {

namespace k = key;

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

TEST_F(Reading, EnterAndCtrlEnterOpenTheFormOnTheHighlightedRecord) {
  Load({FullRecord('A'), FullRecord('B')});
  for (int open : {k::kEnter, k::kCtrlEnter}) {
    SCOPED_TRACE(open);
    SeeingConsole con;
    Engine engine(con, "test");
    PrinterWatch watch{engine, con};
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

}  // namespace
}  // namespace tq::test
