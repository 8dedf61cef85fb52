// UPD_BIBLE on the in-memory console, reached from the list and called
// directly: the form's cells, paging through the 200 lines, saving and
// abandoning an edit, the delete pause, F1 and the cursor shapes, and the
// failures the form shows in the program-stop box.
#include <gtest/gtest.h>

#include "terminal/key_codes.h"
#include "tests/app/record_fixture.h"

namespace tq::test {
namespace {

namespace k = key;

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
    PrinterWatch watch{engine, con};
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
}  // namespace tq::test
