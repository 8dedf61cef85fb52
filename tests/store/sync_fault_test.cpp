// Faults at the end of a write: a failed sync offered to the device
// prompt with each answer, a commit number that cannot advance, and a key
// rebuild that fails half way.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>

#include "files/device_error.h"
#include "store/keyed_store.h"
#include "store/store_format.h"
#include "tests/store/store_fixture.h"

namespace tq::test {
namespace {

// The number of the mutating call (counted from the start of a Put of
// record 1) that syncs `path`, learnt on a copy of the disk.
int SyncCallOfPut(const SimFs& fs, const std::string& path) {
  auto copy = fs.CrashImage();
  MythFile f(*copy, ".", kOwner);
  f.Open();
  f.Get(1);
  SetMemo(f, "new text");
  const int before = copy->MutatingCalls();
  f.Put();
  for (int k = before; k < copy->MutatingCalls(); ++k) {
    if (copy->Log()[k].kind == SimFs::CallKind::kSync && copy->Log()[k].path == path) {
      return k - before;
    }
  }
  return -1;
}

TEST(SyncFaultTest, FailedSyncGoesToThePromptAndRetryWritesTheBlockAgain) {
  struct Case {
    const char* file;
    DeviceAnswer answer;
    bool stored;  // the Put reports success
  } cases[] = {
      {kMem, DeviceAnswer::kRetry, true}, {kDat, DeviceAnswer::kRetry, true},
      {kK01, DeviceAnswer::kRetry, true}, {kDat, DeviceAnswer::kIgnore, false},
      {kDat, DeviceAnswer::kFail, false}, {kMem, DeviceAnswer::kEnd, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " answer " + std::to_string(static_cast<int>(c.answer)));
    SimFs fs;
    Load(fs, {Rec('A', "old text")});
    const int k = SyncCallOfPut(fs, c.file);
    ASSERT_GE(k, 0);
    std::vector<std::pair<std::string, int>> asked;
    fs.prompt = [&](std::string_view device, int error, std::string_view) {
      asked.emplace_back(std::string(device), error);
      return c.answer;
    };
    MythFile f(fs, ".", kOwner);
    f.Open();
    ASSERT_EQ(f.ErrorCode(), 0);
    f.Get(1);
    SetMemo(f, "new text");
    fs.fail_errno = ENOSPC;
    fs.fail_at = fs.MutatingCalls() + k;
    bool fatal = false;
    try {
      f.Put();
    } catch (const FatalFileError& e) {
      fatal = true;
      EXPECT_EQ(e.heading, "ERROR IN PUT");
    }
    EXPECT_EQ(fatal, !c.stored);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, c.file);
    EXPECT_EQ(asked[0].second, ENOSPC);
    // Never a bare second sync of what the failed one may have dropped.
    EXPECT_FALSE(fs.SyncRetriedAfterFailure());
    if (c.answer == DeviceAnswer::kRetry) {
      const auto& log = fs.Log();
      const int failed = fs.fail_at;
      ASSERT_GT(static_cast<int>(log.size()), failed + 2);
      EXPECT_EQ(log[failed + 1].kind, SimFs::CallKind::kWrite);
      EXPECT_EQ(log[failed + 1].path, c.file);
      EXPECT_EQ(log[failed + 2].kind, SimFs::CallKind::kSync);
    }
    // A fresh start finds the new text when the Put said so, and the old
    // or the new one otherwise.
    auto disk = fs.CrashImage();
    MythFile again(*disk, ".", kOwner);
    ASSERT_EQ(OpenLikeProgram(again), 0);
    const Snapshot state = Take(again);
    ASSERT_EQ(state.count(1), 1u);
    const bool is_new = state.at(1).second == Rec('A', "new text").memo;
    const bool is_old = state.at(1).second == Rec('A', "old text").memo;
    EXPECT_TRUE(c.stored ? is_new : (is_new || is_old));
  }
}

// Rewrites BIBLE.DAT's current table with another commit number, sealed
// under the set's own keys, so that only the number differs.
void SetCommitNumber(SimFs& fs, uint64_t seq) {
  std::vector<uint8_t> dat = fs.Contents(kDat);
  Table table;
  SetId id;
  ASSERT_EQ(DecodeDatSlot(kOwner, std::span<const uint8_t>(dat).first(kDatSlotSize), 0, table, id),
            SlotStatus::kOk);
  table.seq = seq;
  const std::vector<uint8_t> slot = EncodeDatSlot(KeysFor(kOwner, id), id, 0, table);
  std::copy(slot.begin(), slot.end(), dat.begin());
  std::fill(dat.begin() + kDatSlotSize, dat.end(), 0);
  fs.SetContents(kDat, dat);
  fs.Remove(kK01);  // rebuilt at the next start for the new number
  // The memo file's change mark for the number, as a commit leaves it.
  std::vector<uint8_t> mem = fs.Contents(kMem);
  const uint32_t at = MarkSlot(table, seq);
  const std::vector<uint8_t> mark = EncodeMark(KeysFor(kOwner, id), id, at, seq);
  std::copy(mark.begin(), mark.end(), mem.begin() + MemoSlotOffset(at));
  fs.SetContents(kMem, mem);
}

TEST(CommitNumberTest, ANumberThatCannotAdvanceIsRefusedNotWrapped) {
  // At the limit: damage, at open.
  SimFs full;
  Load(full, {Rec('A', "text")});
  SetCommitNumber(full, kLastSeq);
  MythFile f(full, ".", kOwner);
  try {
    f.Open();
    FAIL() << "opened a table whose number cannot advance";
  } catch (const FatalFileError& e) {
    EXPECT_EQ(e.code, kInvalidDataFile);
  }

  // One below: the set opens and reads, but a change that would take the
  // last number is refused instead of being reported stored.
  SimFs near;
  Load(near, {Rec('A', "text")});
  SetCommitNumber(near, kLastSeq - 1);
  MythFile g(near, ".", kOwner);
  ASSERT_EQ(OpenLikeProgram(g), 0);
  g.Get(1);
  EXPECT_EQ(g.ErrorCode(), 0);
  SetMemo(g, "changed");
  EXPECT_THROW(g.Put(), FatalFileError);
  auto disk = near.CrashImage();
  MythFile h(*disk, ".", kOwner);
  ASSERT_EQ(OpenLikeProgram(h), 0);
  h.Get(1);
  EXPECT_EQ(h.memo()[0], 't');
}

TEST(KeyRebuildTest, AFailedRebuildLeavesNoTemporaryFile) {
  for (const SimFs::CallKind failing :
       {SimFs::CallKind::kWrite, SimFs::CallKind::kSync, SimFs::CallKind::kRename}) {
    SCOPED_TRACE(static_cast<int>(failing));
    SimFs fs;
    Load(fs, {Rec('A', "a"), Rec('B', "b")});
    fs.Remove(kK01);
    // Which call of the rebuild is the failing kind, learnt on a copy.
    auto copy = fs.CrashImage();
    MythFile probe(*copy, ".", kOwner);
    ASSERT_EQ(OpenLikeProgram(probe), 0);
    int k = -1;
    for (int i = 0; i < copy->MutatingCalls() && k < 0; ++i) {
      if (copy->Log()[i].kind == failing) k = i;
    }
    ASSERT_GE(k, 0);
    fs.fail_at = fs.MutatingCalls() + k;
    MythFile f(fs, ".", kOwner);
    f.Open();
    ASSERT_EQ(f.ErrorCode(), kKeyFileMustBeRebuilt);
    EXPECT_THROW(f.RebuildKey(), FatalFileError);
    EXPECT_FALSE(fs.Has("BIBLE.K01.tmp"));
  }
}

}  // namespace
}  // namespace tq::test
