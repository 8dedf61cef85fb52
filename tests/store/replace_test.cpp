// A load that replaces the whole set, stopped at every mutating call (a
// power cut with every fate of what was pending, the process killed, or the
// call failing): the next opener finds exactly the old set or exactly the
// new one, the new one once the commit point has passed, finishes or
// removes whatever the load left, and check names the leftovers first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "store/set_check.h"
#include "tests/store/store_fixture.h"

namespace tq::test {
namespace {

const std::vector<LoadRecord>& OldRecords() {
  static const std::vector<LoadRecord> records = {Rec('A', "alpha"), Rec('B', "beta")};
  return records;
}
const std::vector<LoadRecord>& NewRecords() {
  static const std::vector<LoadRecord> records = {Rec('C', "gamma"), Rec('D', ""),
                                                  Rec('E', "epsilon")};
  return records;
}

struct Scenario {
  const char* name;
  bool old_set;  // a set is there before the load (replaced with --force)
};

// The set the program finds, or nullopt when it finds none; every name
// left in the folder afterwards must be one of the set's.
std::optional<Snapshot> Open(SimFs& disk, const std::string& where) {
  std::optional<Snapshot> state;
  {
    MythFile f(disk, ".", kOwner);
    const int code = OpenLikeProgram(f);
    if (code == 0) {
      state = Take(f);
    } else {
      EXPECT_EQ(code, kFileNotFound) << where << ": " << FileErrorText(code);
    }
  }
  for (const std::string& name : disk.Names()) {
    EXPECT_TRUE(name == kDat || name == kMem || name == kK01) << where << ": " << name << " left";
  }
  return state;
}

std::optional<Snapshot> StateOf(const std::vector<LoadRecord>* records) {
  if (records == nullptr) return std::nullopt;
  SimFs fs;
  Load(fs, *records);
  MythFile f(fs, ".", kOwner);
  f.Open();
  return Take(f);
}

void PutOldSet(SimFs& fs, const Scenario& s) {
  if (s.old_set) Load(fs, OldRecords());
}

// Runs the load; its outcome.
FileStatus RunLoad(SimFs& fs, const Scenario& s) {
  return WriteNewFileSet(fs, ".", kOwner, NewRecords(), s.old_set);
}

// The dry run of a load: where its mutating calls start, how many there
// are, and which one is the commit point (the rename to the ready name).
struct LoadCalls {
  bool done = false;
  int first = 0;
  int calls = 0;
  int commit = -1;
};

LoadCalls DryRun(const Scenario& s) {
  SimFs dry;
  PutOldSet(dry, s);
  LoadCalls run;
  run.first = dry.MutatingCalls();
  run.done = RunLoad(dry, s).ok();
  run.calls = dry.MutatingCalls() - run.first;
  for (int i = run.first; i < dry.MutatingCalls(); ++i) {
    if (dry.Log()[i].kind == SimFs::CallKind::kRename && dry.Log()[i].path == "BIBLE.DAT.tmp")
      run.commit = i - run.first;
  }
  return run;
}

// What check says of a disk with leftovers, before any opener ran.
void ExpectCheckNamesLeftovers(SimFs& disk, const std::string& where) {
  std::vector<std::string> leftovers;
  for (const std::string& name : disk.Names()) {
    if (name != kDat && name != kMem && name != kK01) leftovers.push_back(name);
  }
  if (leftovers.empty()) return;
  const SetCheck check = CheckFileSet(disk, ".", kOwner);
  ASSERT_FALSE(check.notes.empty()) << where;
  for (const std::string& name : leftovers) {
    EXPECT_NE(check.notes[0].find(name), std::string::npos) << where << ": " << check.notes[0];
  }
}

TEST(ReplaceTest, EveryStopOfALoadLeavesTheOldSetOrTheNewOne) {
  const Scenario scenarios[] = {{"load into an empty folder", false},
                                {"load --force over a set", true}};
  int images_checked = 0;
  for (const Scenario& s : scenarios) {
    const std::optional<Snapshot> before = StateOf(s.old_set ? &OldRecords() : nullptr);
    const std::optional<Snapshot> after = StateOf(&NewRecords());
    const LoadCalls dry = DryRun(s);
    ASSERT_TRUE(dry.done) << s.name;
    ASSERT_GE(dry.commit, 0) << s.name;
    const int first = dry.first, calls = dry.calls, commit = dry.commit;

    for (int k = 0; k <= calls; ++k) {
      SimFs fs;
      PutOldSet(fs, s);
      fs.cut_at = first + k;
      bool cut = false;
      try {
        (void)RunLoad(fs, s);  // what matters is the disk the cut leaves
      } catch (const PowerCut&) {
        cut = true;
      }
      EXPECT_EQ(cut, k < calls) << s.name;
      auto images = fs.PowerCutImages();
      images.push_back(fs.CrashImage());  // killed, the system still up
      for (size_t i = 0; i < images.size(); ++i) {
        const std::string where = std::string(s.name) + ", stopped before call " +
                                  std::to_string(k) + ", image " + std::to_string(i);
        ExpectCheckNamesLeftovers(*images[i], where);
        const std::optional<Snapshot> state = Open(*images[i], where);
        // A killed load past its commit point must come back new.
        const bool must_be_new = k > commit && i + 1 == images.size();
        EXPECT_TRUE(state == after || (!must_be_new && state == before))
            << where << ": neither the old set nor the new one";
        ++images_checked;
      }
    }
  }
  std::printf("load images checked: %d\n", images_checked);
}

// A failed write, sync, rename or directory sync at each call, once and
// from there on: a load that reports success left the new set, and one
// that failed left the old set or (past the commit point) the new one, and
// says so with the file system's errno and the system's words for it.
TEST(ReplaceTest, EveryFailedCallOfALoadLeavesTheOldSetOrTheNewOne) {
  const Scenario s{"load --force over a set", true};
  const std::optional<Snapshot> before = StateOf(&OldRecords());
  const std::optional<Snapshot> after = StateOf(&NewRecords());
  const LoadCalls dry = DryRun(s);
  ASSERT_TRUE(dry.done);
  const int first = dry.first, calls = dry.calls;
  for (const bool persistent : {false, true}) {
    for (const int error : {EIO, ENOSPC}) {
      for (int k = 0; k < calls; ++k) {
        SimFs fs;
        PutOldSet(fs, s);
        fs.fail_at = first + k;
        fs.fail_errno = error;
        fs.fail_persistent = persistent;
        const FileStatus load = RunLoad(fs, s);
        const bool ok = load.ok();
        const std::string where = std::string(persistent ? "persistent " : "once ") +
                                  std::strerror(error) + " at call " + std::to_string(k);
        fs.fail_at = -1;
        fs.fail_persistent = false;
        auto disk = fs.CrashImage();
        const std::optional<Snapshot> state = Open(*disk, where);
        if (ok) {
          EXPECT_TRUE(state == after) << where << ": reported done, but not the new set";
        } else {
          EXPECT_TRUE(state == before || state == after) << where;
          EXPECT_EQ(load.error(), error) << where;
          EXPECT_NE(load.text().find(std::strerror(error)), std::string::npos)
              << where << ": " << load.text();
        }
      }
    }
  }
}

// While a load holds its new data file, an opener finds the set in use and
// leaves the temporaries alone (the load is not cut short, only not
// finished yet); once it is gone, they are removed.
TEST(ReplaceTest, AReplacementInProgressIsLeftAlone) {
  SimFs fs;
  Load(fs, OldRecords());
  int held = -1;
  ASSERT_TRUE(fs.CreateTemp("BIBLE.DAT.tmp", held).ok());
  ASSERT_TRUE(fs.Lock(held).ok());
  int memo = -1;
  ASSERT_TRUE(fs.CreateTemp("BIBLE.MEM.tmp", memo).ok());
  fs.Close(memo);
  {
    MythFile f(fs, ".", kOwner);
    EXPECT_EQ(OpenLikeProgram(f), kFileAlreadyLocked);
  }
  EXPECT_TRUE(fs.Has("BIBLE.DAT.tmp"));
  EXPECT_TRUE(fs.Has("BIBLE.MEM.tmp"));
  fs.Close(held);
  {
    MythFile f(fs, ".", kOwner);
    EXPECT_EQ(OpenLikeProgram(f), 0);
  }
  EXPECT_FALSE(fs.Has("BIBLE.DAT.tmp"));
  EXPECT_FALSE(fs.Has("BIBLE.MEM.tmp"));
}

}  // namespace
}  // namespace tq::test
