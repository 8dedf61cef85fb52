// Atomicity and durability of add, rewrite, delete and key rebuild: a
// power cut before every mutating call, with every fate of the write that
// was pending, must reopen as the state before or after each step (after,
// once the step's data-file sync has returned). An I/O error at every call
// must end in the fatal report of that operation, never in success, with
// no sync repeated, and a restart must again find the old or new state.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "tests/store/store_fixture.h"

namespace tq::test {
namespace {

struct Step {
  const char* heading;  // of the fatal report if this step fails
  std::function<void(MythFile&)> run;
};

struct Scenario {
  const char* name;
  std::function<void(SimFs&)> setup;
  std::vector<Step> steps;
};

// The state a fresh program finds on this disk (rebuilding the key file
// when it must), after checking that a rewrite still works there.
Snapshot Recover(SimFs& disk, const std::string& where) {
  MythFile f(disk, ".", kOwner);
  const int code = OpenLikeProgram(f);
  EXPECT_EQ(code, 0) << where << ": " << FileErrorText(code);
  if (code != 0) return {};
  Snapshot state = Take(f);
  if (!state.empty()) {
    f.Get(state.begin()->first);
    f.memo()[0] = '#';
    f.Put();
    EXPECT_EQ(f.ErrorCode(), 0) << where << ": rewrite after recovery";
  }
  return state;
}

void OpenFile(MythFile& f) {
  f.Open();
  ASSERT_EQ(f.ErrorCode(), 0);
}

std::vector<Scenario> Scenarios() {
  auto two = [](SimFs& fs) { Load(fs, {Rec('A', "alpha"), Rec('B', "beta")}); };
  auto add = [](uint8_t key, const char* text) {
    return Step{"ERROR IN ADD", [=](MythFile& f) {
                  f.Clear();
                  f.initial() = key;
                  SetMemo(f, text);
                  f.Add();
                  ASSERT_EQ(f.ErrorCode(), 0);
                }};
  };
  auto rewrite = [](uint32_t record, uint8_t key, const char* text) {
    return Step{"ERROR IN PUT", [=](MythFile& f) {
                  f.Get(record);
                  f.initial() = key;
                  SetMemo(f, text);
                  f.Put();
                  ASSERT_EQ(f.ErrorCode(), 0);
                }};
  };
  auto erase = [](uint32_t record) {
    return Step{"ERROR IN DELETE", [=](MythFile& f) {
                  f.Get(record);
                  f.Delete();
                  ASSERT_EQ(f.ErrorCode(), 0);
                }};
  };
  const Step rebuild{"ERROR IN BUILD", [](MythFile& f) {
                       f.Open();
                       ASSERT_EQ(f.ErrorCode(), kKeyFileMustBeRebuilt);
                       f.RebuildKey();
                       ASSERT_EQ(f.ErrorCode(), 0);
                     }};
  const Step open{"ERROR IN OPEN", OpenFile};
  return {
      {"add to an empty file", [](SimFs& fs) { Load(fs, {}); }, {open, add('B', "new")}},
      {"add to a file with records", two, {open, add('c', "gamma")}},
      {"add with a blank memo", two, {open, add('C', "")}},
      {"rewrite, same key", two, {open, rewrite(2, 'B', "changed")}},
      {"rewrite, key change", two, {open, rewrite(2, 'Z', "moved")}},
      {"rewrite into a reused memo slot",
       [two](SimFs& fs) {
         two(fs);
         MythFile f(fs, ".", kOwner);
         f.Open();
         for (const char* text : {"one", "two", "three"}) {
           f.Get(1);
           SetMemo(f, text);
           f.Put();
         }
       },
       {open, rewrite(1, 'A', "four")}},
      {"delete", two, {open, erase(1)}},
      {"delete then add", two, {open, erase(1), add('Q', "quebec")}},
      {"rebuild, key file missing",
       [two](SimFs& fs) {
         two(fs);
         fs.Remove(kK01);
       },
       {rebuild}},
      {"rebuild, key file stale",
       [two](SimFs& fs) {
         two(fs);
         const auto old_key = fs.Contents(kK01);
         {
           MythFile f(fs, ".", kOwner);
           f.Open();
           f.Get(1);
           SetMemo(f, "newer");
           f.Put();
         }
         fs.SetContents(kK01, old_key);
       },
       {rebuild}},
  };
}

// States before and after each step, and where each step's commit point
// (the data file's sync) lies in the call log.
struct DryRun {
  std::vector<Snapshot> states;  // states[0] before; states[i] after step i
  std::vector<int> commit_call;  // per step, -1 when it has none
  int first_call = 0;
  int calls = 0;
};

DryRun Dry(const Scenario& s) {
  DryRun d;
  SimFs fs;
  s.setup(fs);
  d.first_call = fs.MutatingCalls();
  d.states.push_back(Recover(*fs.CrashImage(), std::string(s.name) + " before"));
  MythFile f(fs, ".", kOwner);
  for (const Step& step : s.steps) {
    const int from = fs.MutatingCalls();
    step.run(f);
    int commit = -1;
    for (int i = from; i < fs.MutatingCalls(); ++i) {
      const auto& call = fs.Log()[i];
      if (call.kind == SimFs::CallKind::kSync && call.path == kDat) commit = i;
    }
    d.commit_call.push_back(commit);
    d.states.push_back(Recover(*fs.CrashImage(), std::string(s.name) + " after a step"));
  }
  d.calls = fs.MutatingCalls() - d.first_call;
  return d;
}

// The state must be one of the step states, no older than the last commit
// point the cut came after.
void ExpectOldOrNew(const DryRun& d, int cut_call, const Snapshot& state,
                    const std::string& where) {
  size_t oldest = 0;
  for (size_t i = 0; i < d.commit_call.size(); ++i) {
    if (d.commit_call[i] >= 0 && d.commit_call[i] < cut_call) oldest = i + 1;
  }
  bool found = false;
  for (size_t i = oldest; i < d.states.size() && !found; ++i) found = state == d.states[i];
  EXPECT_TRUE(found) << where << ": a mixed, lost or rolled-back state (oldest allowed " << oldest
                     << ")";
}

TEST(CrashTest, EveryPowerCutLeavesOldOrNewState) {
  int images_checked = 0;
  for (const Scenario& s : Scenarios()) {
    const DryRun d = Dry(s);
    ASSERT_GT(d.calls, 0) << s.name;
    for (int k = 0; k <= d.calls; ++k) {
      SimFs fs;
      s.setup(fs);
      fs.cut_at = d.first_call + k;
      bool cut = false;
      try {
        MythFile f(fs, ".", kOwner);
        for (const Step& step : s.steps) step.run(f);
      } catch (const PowerCut&) {
        cut = true;
      }
      EXPECT_EQ(cut, k < d.calls) << s.name;
      // Every write is synced before the next one: never two pending.
      EXPECT_LE(fs.PendingWriteCount(), 1) << s.name << " cut " << k;
      const auto images = fs.PowerCutImages();
      for (size_t i = 0; i < images.size(); ++i) {
        const std::string where = std::string(s.name) + ", cut before call " + std::to_string(k) +
                                  ", image " + std::to_string(i);
        ExpectOldOrNew(d, d.first_call + k, Recover(*images[i], where), where);
        ++images_checked;
      }
      ExpectOldOrNew(d, d.first_call + k, Recover(*fs.CrashImage(), s.name), s.name);
    }
  }
  std::printf("power-cut images checked: %d\n", images_checked);
}

// A power cut during the key rebuild that follows a power cut.
TEST(CrashTest, PowerCutDuringTheRebuildAfterACrash) {
  int nested = 0;
  for (const Scenario& s : Scenarios()) {
    const DryRun d = Dry(s);
    for (int k = 0; k < d.calls; ++k) {
      SimFs fs;
      s.setup(fs);
      fs.cut_at = d.first_call + k;
      try {
        MythFile f(fs, ".", kOwner);
        for (const Step& step : s.steps) step.run(f);
      } catch (const PowerCut&) {
      }
      // The first image of this cut that needs a rebuild.
      for (const auto& image : fs.PowerCutImages()) {
        {
          const auto copy = image->CrashImage();
          MythFile probe(*copy, ".", kOwner);
          probe.Open();
          if (probe.ErrorCode() != kKeyFileMustBeRebuilt) continue;
        }
        auto dry = image->CrashImage();
        const int base = dry->MutatingCalls();
        {
          MythFile f(*dry, ".", kOwner);
          f.Open();
          f.RebuildKey();
          ASSERT_EQ(f.ErrorCode(), 0);
        }
        const int rebuild_calls = dry->MutatingCalls() - base;
        for (int j = 0; j < rebuild_calls; ++j) {
          auto disk = image->CrashImage();
          disk->cut_at = disk->MutatingCalls() + j;
          try {
            MythFile f(*disk, ".", kOwner);
            f.Open();
            f.RebuildKey();
            ADD_FAILURE() << "no cut";
          } catch (const PowerCut&) {
          }
          for (const auto& again : disk->PowerCutImages()) {
            const std::string where = std::string(s.name) + ", cut " + std::to_string(k) +
                                      ", then rebuild cut " + std::to_string(j);
            ExpectOldOrNew(d, d.first_call + k, Recover(*again, where), where);
            ++nested;
          }
        }
        break;
      }
    }
  }
  std::printf("images after a cut during the rebuild: %d\n", nested);
  EXPECT_GT(nested, 0);
}

TEST(CrashTest, EveryIoErrorIsFatalAndRecoverable) {
  for (const Scenario& s : Scenarios()) {
    const DryRun d = Dry(s);
    for (int errno_value : {EIO, ENOSPC}) {
      for (bool persistent : {false, true}) {
        for (int k = 0; k < d.calls; ++k) {
          SimFs fs;
          s.setup(fs);
          fs.fail_at = d.first_call + k;
          fs.fail_errno = errno_value;
          fs.fail_persistent = persistent;
          const std::string where = std::string(s.name) + ", failing call " + std::to_string(k) +
                                    (persistent ? " on" : " once") + ", errno " +
                                    std::to_string(errno_value);
          const char* failed_in = nullptr;
          try {
            MythFile f(fs, ".", kOwner);
            for (const Step& step : s.steps) {
              failed_in = step.heading;
              step.run(f);
            }
            ADD_FAILURE() << where << ": reported as success";
          } catch (const FatalFileError& e) {
            EXPECT_EQ(e.heading, failed_in) << where;
            EXPECT_EQ(e.os_error, errno_value) << where;
          }
          EXPECT_FALSE(fs.SyncRetriedAfterFailure()) << where;
          // The process ends; the next start finds the old or the new state,
          // also when the power goes as well.
          ExpectOldOrNew(d, d.first_call + k, Recover(*fs.CrashImage(), where), where);
          for (const auto& image : fs.PowerCutImages()) {
            ExpectOldOrNew(d, d.first_call + k, Recover(*image, where), where + " + power cut");
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace tq::test
