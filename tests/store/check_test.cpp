// The data tool's check, one row per state of a file set: what it must
// find, in which file and block, and what it must not call a fault.
#include <gtest/gtest.h>

#include <functional>

#include "store/keyed_store.h"
#include "store/set_check.h"
#include "store/store_format.h"
#include "tests/store/store_fixture.h"

namespace tq::test {
namespace {

// A set after its load and one rewrite: both table copies and both key
// file blocks hold a valid image (the older ones in block 1).
struct Disk {
  SimFs fs;
  std::map<std::string, std::vector<uint8_t>> after_load;  // each file as loaded
  std::map<std::string, std::vector<uint8_t>> before_rewrite;
};

// Opens the set in a MythFile of its own and puts record 1 back with a new memo, so each call
// moves the set on by exactly one change. The file object ends with the function, before a row's
// check, which expects the set not to be in use. A failing ASSERT leaves only this helper; the
// caller goes on.
void Rewrite(SimFs& fs, const std::string& text) {
  MythFile f(fs, ".", kOwner);
  ASSERT_EQ(OpenLikeProgram(f), 0);
  f.Get(1);
  SetMemo(f, text);
  f.Put();
  ASSERT_EQ(f.ErrorCode(), 0);
}

// The copies must be taken between the load and the rewrite: that makes after_load one change
// older than the disk, and rows put single files back from it to get sets whose files disagree.
void MakeDisk(Disk& d) {
  Load(d.fs, {Rec('A', "first"), Rec('B', "second")});
  for (const char* name : {kDat, kMem, kK01}) d.after_load[name] = d.fs.Contents(name);
  Rewrite(d.fs, "first, rewritten");
}

// XOR with a nonzero mask changes the byte whatever it held, and the file keeps its length, so a
// row using this tests damage and not truncation. The offset must lie inside the file.
void Flip(SimFs& fs, const std::string& name, size_t at) {
  auto bytes = fs.Contents(name);
  bytes[at] ^= 0x10;
  fs.SetContents(name, bytes);
}

// A plain substring search, so a row may give just the part of a message that matters to it.
bool Mentions(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& line : lines) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

std::string Joined(const SetCheck& c) {
  std::string text;
  for (const auto& f : c.faults) text += "fault: " + f + "\n";
  for (const auto& n : c.notes) text += "note: " + n + "\n";
  return text;
}

TEST(CheckTest, NamesTheFileAndBlockAndTellsDamageFromARepairableState) {
  struct Row {
    const char* name;
    std::function<void(Disk&)> change;
    // An empty list also demands that the check reports no fault at all.
    std::vector<std::string> faults;  // each must be mentioned by a fault
    std::vector<std::string> notes;   // each by a note
    std::vector<std::string> never;   // mentioned by nothing
  };
  // After MakeDisk the newer image is in block 2 of both files. Table blocks are 8192 bytes and
  // key blocks 4096, so offset 200 hits the older image, while 8192 + 200 and 4096 + 200 hit the
  // current one.
  const Row rows[] = {
      {"sound", [](Disk&) {}, {}, {}, {}},
      {"inactive table copy damaged",
       [](Disk& d) { Flip(d.fs, kDat, 200); },
       {"BIBLE.DAT: block 1 of 2 (bytes 0-8191): damaged"},
       {},
       {"BIBLE.K01"}},
      {"inactive key block damaged",
       [](Disk& d) { Flip(d.fs, kK01, 200); },
       {"BIBLE.K01: block 1 of 2 (bytes 0-4095): damaged"},
       {},
       {"BIBLE.DAT", "behind"}},
      {"current table damaged",
       [](Disk& d) { Flip(d.fs, kDat, 8192 + 200); },
       {"BIBLE.DAT: block 2 of 2 (bytes 8192-16383): damaged", "BIBLE.DAT: its newest table copy"},
       // The memo file took part in the lost change.
       {"BIBLE.MEM is one change ahead of BIBLE.DAT"},
       {"BIBLE.K01", "MISMATCH"}},
      {"current key block damaged",
       [](Disk& d) { Flip(d.fs, kK01, 4096 + 200); },
       // The older block stays and is one change behind: the start
       // rebuilds from it, so that is said too.
       {"BIBLE.K01: block 2 of 2 (bytes 4096-8191): damaged"},
       {"BIBLE.K01: one change behind"},
       {"older than"}},
      {"data file two changes older than the key file",
       [](Disk& d) {
         // With MakeDisk's rewrite this is the second change since the load, so the loaded data
         // file put back next is 2 changes older than the key file.
         Rewrite(d.fs, "again");
         d.fs.SetContents(kDat, d.after_load[kDat]);
       },
       {"BIBLE.DAT: 2 changes older than the key file"},
       {},
       {"BIBLE.K01", "MISMATCH"}},
      {"data file of another set",
       [](Disk& d) {
         // Loaded on its own file system, the foreign file is sound in itself and only its set
         // differs. The colons in the last list matter: the expected fault names the other two
         // files, but without a colon after them.
         SimFs other;
         Load(other, {Rec('Z')});
         d.fs.SetContents(kDat, other.Contents(kDat));
       },
       {"BIBLE.DAT: belongs to another set than BIBLE.MEM and BIBLE.K01"},
       {},
       {"BIBLE.MEM:", "BIBLE.K01:"}},
      {"memo file of another set",
       [](Disk& d) {
         // The data and key files still agree here, so the fault belongs to the memo file alone.
         SimFs other;
         Load(other, {Rec('Z', "zed")});
         d.fs.SetContents(kMem, other.Contents(kMem));
       },
       {"BIBLE.MEM: belongs to another set than BIBLE.DAT"},
       {},
       {"BIBLE.DAT:", "BIBLE.K01:"}},
      {"key file one change behind (a crash between the syncs)",
       [](Disk& d) { d.fs.SetContents(kK01, d.after_load[kK01]); },
       {},
       {"BIBLE.K01: one change behind"},
       {}},
      {"key file missing", [](Disk& d) { d.fs.Remove(kK01); }, {}, {"BIBLE.K01: missing"}, {}},
      {"key file three changes behind",
       [](Disk& d) {
         // Two more rewrites after MakeDisk's one put the loaded key file 3 changes behind, which
         // is a fault, where one change behind is just a note.
         Rewrite(d.fs, "2");
         Rewrite(d.fs, "3");
         d.fs.SetContents(kK01, d.after_load[kK01]);
       },
       {"BIBLE.K01: 3 changes behind the data file"},
       {},
       {"BIBLE.DAT:"}},
      {"memo text damaged",
       [](Disk& d) { Flip(d.fs, kMem, MemoSlotOffset(3) + 300); },
       {"BIBLE.MEM: memo slot 3 (bytes 53248-69631), record 2 (key 'B'): damaged"},
       {},
       {}},
      {"memo of the older table copy damaged",
       [](Disk& d) { Flip(d.fs, kMem, MemoSlotOffset(2) + 300); },
       {"record 1 (key 'A') (of the older table copy): damaged"},
       {},
       {}},
      {"memo header damaged",
       [](Disk& d) { Flip(d.fs, kMem, 40); },
       {"BIBLE.MEM: block 1 (the header, bytes 0-4095): damaged"},
       {},
       {"BIBLE.DAT:"}},
      {"memo file cut off",
       [](Disk& d) {
         // Slot 3 starts at 53248, so the file ends at 53348: record 2's memo begins inside it but
         // runs past its end.
         auto mem = d.fs.Contents(kMem);
         mem.resize(MemoSlotOffset(3) + 100);
         d.fs.SetContents(kMem, mem);
       },
       {"record 2 (key 'B'): beyond the end of the file"},
       {},
       {}},
      {"data file cut off",
       [](Disk& d) {
         // 9000 bytes keep block 1 whole and leave 808 bytes of block 2.
         auto dat = d.fs.Contents(kDat);
         dat.resize(9000);
         d.fs.SetContents(kDat, dat);
       },
       {"BIBLE.DAT: 9000 bytes where the file has 16384"},
       {},
       {}},
      {"commit number at its limit",
       [](Disk& d) {
         auto dat = d.fs.Contents(kDat);
         Table table;
         SetId id;
         ASSERT_EQ(
             DecodeDatSlot(kOwner, std::span<const uint8_t>(dat).subspan(8192, 8192), 1, table, id),
             SlotStatus::kOk);
         // The table is decoded, changed and encoded again under the same set id, because a number
         // patched into the raw bytes would show up as damage instead. Slot index 1 counts from
         // zero and is the block 2 of the message.
         table.seq = kLastSeq;
         const auto slot = EncodeDatSlot(KeysFor(kOwner, id), id, 1, table);
         std::copy(slot.begin(), slot.end(), dat.begin() + 8192);
         d.fs.SetContents(kDat, dat);
       },
       {"BIBLE.DAT: block 2 of 2 (bytes 8192-16383): the commit number is at its limit"},
       {},
       {}},
      {"data file missing", [](Disk& d) { d.fs.Remove(kDat); }, {"BIBLE.DAT: missing"}, {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh disk for each row, so no damage carries over to the next.
    Disk d;
    MakeDisk(d);
    row.change(d);
    const SetCheck c = CheckFileSet(d.fs, ".", kOwner);
    EXPECT_FALSE(c.in_use);
    EXPECT_EQ(c.faults.empty(), row.faults.empty()) << Joined(c);
    for (const auto& part : row.faults)
      EXPECT_TRUE(Mentions(c.faults, part)) << part << "\n" << Joined(c);
    for (const auto& part : row.notes)
      EXPECT_TRUE(Mentions(c.notes, part)) << part << "\n" << Joined(c);
    // A row that lists notes tolerates further ones; a row that lists none allows none.
    if (row.notes.empty()) {
      EXPECT_TRUE(c.notes.empty()) << Joined(c);
    }
    for (const auto& part : row.never) {
      EXPECT_FALSE(Mentions(c.faults, part)) << part << "\n" << Joined(c);
    }
  }
}

TEST(CheckTest, RepairableStateIsWhatTheNextStartRepairs) {
  // The row above calls a key file one change behind sound; the program
  // must then indeed open it without loss.
  Disk d;
  MakeDisk(d);
  d.fs.SetContents(kK01, d.after_load[kK01]);
  MythFile f(d.fs, ".", kOwner);
  ASSERT_EQ(OpenLikeProgram(f), 0);
  f.Get(1);
  // Finding the rewritten memo, not the loaded "first", shows that the stale key file did not pull
  // the record back.
  EXPECT_TRUE(
      std::equal(f.memo().begin(), f.memo().end(), Rec('A', "first, rewritten").memo.begin()));
  // The set must be released first, since the check does not read a set in use and its missing
  // notes would then prove nothing.
  f.Close();
  EXPECT_TRUE(CheckFileSet(d.fs, ".", kOwner).notes.empty());
}

TEST(CheckTest, ASetInUseIsNotRead) {
  Disk d;
  MakeDisk(d);
  MythFile holder(d.fs, ".", kOwner);
  holder.Open();
  ASSERT_EQ(holder.ErrorCode(), 0);
  // Counted after the open, so that the holder's own reads are not charged to the check.
  const int reads = d.fs.Reads();
  const SetCheck c = CheckFileSet(d.fs, ".", kOwner);
  EXPECT_TRUE(c.in_use);
  EXPECT_TRUE(c.faults.empty());
  EXPECT_EQ(d.fs.Reads(), reads);
  std::vector<LoadRecord> records;
  const FileStatus read = ReadAllRecords(d.fs, ".", kOwner, records);
  EXPECT_FALSE(read.ok());
  // The refusal must be the in-use status in particular, not just some failure to read.
  EXPECT_TRUE(InUse(read));
}

}  // namespace
}  // namespace tq::test
