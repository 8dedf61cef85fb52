// Files of different times put together, as a partial restore leaves them.
// A memo file one change ahead of its data file opens: a save cut short
// after the memo file's sync leaves exactly that. Further ahead, or behind,
// it is refused as a mixed set; a key file of another time is refused too.
// A set written before the memo file carried change marks still opens and
// gains them with its next change.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "store/set_check.h"
#include "store/store_format.h"
#include "tests/store/store_fixture.h"

namespace tq::test {
namespace {

struct Files {
  std::vector<uint8_t> dat, mem, k01;
};

Files Copy(SimFs& fs) { return {fs.Contents(kDat), fs.Contents(kMem), fs.Contents(kK01)}; }

void Put(SimFs& fs, const Files& f) {
  fs.SetContents(kDat, f.dat);
  fs.SetContents(kMem, f.mem);
  fs.SetContents(kK01, f.k01);
}

void Save(SimFs& fs, uint32_t record, const std::string& text) {
  MythFile f(fs, ".", kOwner);
  ASSERT_EQ(OpenLikeProgram(f), 0);
  f.Get(record);
  SetMemo(f, text);
  f.Put();
  ASSERT_EQ(f.ErrorCode(), 0);
}

std::string Findings(const SetCheck& c) {
  std::string text;
  for (const auto& f : c.faults) text += "fault: " + f + "\n";
  for (const auto& n : c.notes) text += "note: " + n + "\n";
  return text;
}

// The code the program's open ends with (a fatal one included) and, when
// it opens, every record.
int OpenCode(SimFs& fs, Snapshot* records = nullptr) {
  try {
    MythFile f(fs, ".", kOwner);
    const int code = OpenLikeProgram(f);
    if (code == 0 && records != nullptr) *records = Take(f);
    return code;
  } catch (const FatalFileError& e) {
    return e.code;
  }
}

// A backup of the three files after the load and after each of three saves.
class MixedSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SimFs fs;
    Load(fs, {Rec('A', "alpha"), Rec('B', "beta")});
    backups_.push_back(Copy(fs));
    for (int save = 1; save <= 3; ++save) {
      Save(fs, save % 2 + 1, "save " + std::to_string(save));
      backups_.push_back(Copy(fs));
    }
    for (const Files& b : backups_) {
      SimFs one;
      Put(one, b);
      ASSERT_EQ(OpenCode(one, &records_.emplace_back()), 0);
    }
  }

  std::vector<Files> backups_;
  std::vector<Snapshot> records_;  // of each backup
};

TEST_F(MixedSetTest, AMemoFileOfAnotherTimeIsRefusedUnlessOneChangeAhead) {
  const std::string kOneAhead =
      "BIBLE.MEM is one change ahead of BIBLE.DAT: a save cut short, or files from different "
      "backups";
  struct Row {
    const char* name;
    int dat, mem, key;  // the backup each file comes from
    int code;
    const char* finding;  // a fault, or the note when the set opens
  } rows[] = {
      {"one backup", 2, 2, 2, 0, ""},
      {"memo file one change ahead", 1, 2, 1, 0, kOneAhead.c_str()},
      {"memo file two changes ahead", 0, 2, 0, kInvalidMemoFile,
       "fault: BIBLE.MEM is 2 changes ahead of BIBLE.DAT"},
      {"memo file three changes ahead", 0, 3, 0, kInvalidMemoFile,
       "fault: BIBLE.MEM is 3 changes ahead of BIBLE.DAT"},
      {"memo file one change behind", 3, 2, 3, kInvalidMemoFile,
       "fault: BIBLE.MEM is 1 change behind BIBLE.DAT"},
      {"memo file three changes behind", 3, 0, 3, kInvalidMemoFile,
       "fault: BIBLE.MEM is 3 changes behind BIBLE.DAT"},
      {"key file two changes behind", 3, 3, 1, kInvalidKeyFile,
       "fault: BIBLE.K01: 2 changes behind the data file"},
      {"key file ahead", 1, 1, 3, kKeyAndFileMismatch,
       "fault: BIBLE.DAT: 2 changes older than the key file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SimFs fs;
    Put(fs, {backups_[row.dat].dat, backups_[row.mem].mem, backups_[row.key].k01});
    Snapshot records;
    EXPECT_EQ(OpenCode(fs, &records), row.code);
    // What opens is exactly the data file's own time.
    if (row.code == 0) {
      EXPECT_EQ(records, records_[row.dat]);
    }
    const SetCheck check = CheckFileSet(fs, ".", kOwner);
    EXPECT_EQ(check.faults.empty(), row.code == 0) << Findings(check);
    if (row.code == 0 && *row.finding != '\0') {
      EXPECT_EQ(check.notes, std::vector<std::string>{row.finding});
    } else {
      EXPECT_NE(Findings(check).find(row.finding), std::string::npos) << Findings(check);
    }
  }
}

// A save cut short after the memo file's sync and before the data file's
// leaves the memo file one change ahead: the same finding as a restore,
// and the set opens as it was before the save. Its memo text went to a
// slot neither table copy refers to: check finds the older copy's texts
// whole too.
TEST_F(MixedSetTest, ASaveCutShortBeforeTheDataFileLeavesTheMemoFileOneAhead) {
  SimFs fs;
  Put(fs, backups_[3]);
  try {
    MythFile f(fs, ".", kOwner);
    ASSERT_EQ(OpenLikeProgram(f), 0);
    f.Get(1);
    SetMemo(f, "never stored");
    // The memo text and the mark are written and synced; the table fails.
    fs.fail_at = fs.MutatingCalls() + 4;
    f.Put();
    ADD_FAILURE() << "the failed save was reported stored";
  } catch (const FatalFileError& e) {
    EXPECT_EQ(e.heading, "ERROR IN PUT");
  }
  ASSERT_EQ(fs.Log().back().kind, SimFs::CallKind::kWrite);
  ASSERT_EQ(fs.Log().back().path, kDat);
  fs.fail_at = -1;
  Snapshot records;
  EXPECT_EQ(OpenCode(fs, &records), 0);
  EXPECT_EQ(records, records_[3]);
  const SetCheck check = CheckFileSet(fs, ".", kOwner);
  EXPECT_TRUE(check.faults.empty()) << Findings(check);
  ASSERT_EQ(check.notes.size(), 1u) << Findings(check);
  EXPECT_NE(check.notes[0].find("one change ahead"), std::string::npos);
}

// Two records written by the format before change marks (both table
// copies in use): they open and check clean, the next save gives the set
// its marks, and from then on an older memo file is refused.
TEST(MarkedFormatTest, ASetOfTheEarlierFormatOpensAndGainsItsMarks) {
  std::ifstream in(TQ_STORE_FIXTURES "/format1_set", std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  ASSERT_GT(bytes.size(), 8u + kDatFileSize);
  const auto length = [&](size_t at) {
    return size_t{bytes[at]} | size_t{bytes[at + 1]} << 8 | size_t{bytes[at + 2]} << 16 |
           size_t{bytes[at + 3]} << 24;
  };
  const size_t dat = length(0), mem = length(4);
  SimFs fs;
  fs.SetContents(kDat, {bytes.begin() + 8, bytes.begin() + 8 + dat});
  fs.SetContents(kMem, {bytes.begin() + 8 + dat, bytes.begin() + 8 + dat + mem});
  fs.SetContents(kK01, {bytes.begin() + 8 + dat + mem, bytes.end()});
  const auto format_of_slot = [&](int slot) {
    const std::vector<uint8_t> d = fs.Contents(kDat);
    return d[slot * kDatSlotSize + 8] | d[slot * kDatSlotSize + 9] << 8;
  };
  ASSERT_EQ(format_of_slot(0), 1);
  ASSERT_EQ(format_of_slot(1), 1);

  Snapshot before;
  ASSERT_EQ(OpenCode(fs, &before), 0);
  ASSERT_EQ(before.size(), 2u);
  const uint32_t first = before.begin()->first, second = std::next(before.begin())->first;
  EXPECT_EQ(Findings(CheckFileSet(fs, ".", kOwner)), "");
  const Files unmarked = Copy(fs);

  Save(fs, first, "marked");
  Snapshot after;
  ASSERT_EQ(OpenCode(fs, &after), 0);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[second], before[second]);
  EXPECT_NE(after[first], before[first]);
  EXPECT_EQ(format_of_slot(0) + format_of_slot(1), 1 + kDatFormatMarked);
  EXPECT_EQ(Findings(CheckFileSet(fs, ".", kOwner)), "");

  // The memo file from before the save, with the marked data file: behind.
  Save(fs, second, "marked twice");
  SimFs mixed;
  Put(mixed, {fs.Contents(kDat), unmarked.mem, fs.Contents(kK01)});
  EXPECT_EQ(OpenCode(mixed), kInvalidMemoFile);
  EXPECT_FALSE(CheckFileSet(mixed, ".", kOwner).faults.empty());
}

}  // namespace
}  // namespace tq::test
