// Helpers shared by the store tests: a file set on the simulated file
// system and a snapshot of every record in it.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "store/file_set.h"
#include "store/myth_file.h"
#include "tests/fakes/sim_fs.h"

namespace tq::test {

inline constexpr const char* kOwner = "TQ94";
inline constexpr const char* kDat = "BIBLE.DAT";
inline constexpr const char* kMem = "BIBLE.MEM";
inline constexpr const char* kK01 = "BIBLE.K01";

inline LoadRecord Rec(uint8_t key, const std::string& text = "") {
  LoadRecord r{key, {}};
  r.memo.fill(' ');
  for (size_t i = 0; i < text.size() && i < r.memo.size(); ++i)
    r.memo[i] = static_cast<uint8_t>(text[i]);
  return r;
}

inline void Load(SimFs& fs, const std::vector<LoadRecord>& records) {
  ASSERT_TRUE(WriteNewFileSet(fs, ".", kOwner, records, false).ok());
}

// Record number -> (key, memo) of every live record.
using Snapshot = std::map<uint32_t, std::pair<uint8_t, std::array<uint8_t, kMemoLength>>>;

inline Snapshot Take(MythFile& f) {
  Snapshot s;
  for (uint32_t r = 1; r <= 256; ++r) {
    f.Get(r);
    if (f.ErrorCode() == 0) {
      std::array<uint8_t, kMemoLength> memo;
      std::copy(f.memo().begin(), f.memo().end(), memo.begin());
      s[r] = {f.initial(), memo};
    }
  }
  return s;
}

// Opens the set as the program does at start: a missing or stale key
// file is rebuilt. Returns the final error code.
inline int OpenLikeProgram(MythFile& f) {
  f.Open();
  if (f.ErrorCode() == kKeyFileMustBeRebuilt) f.RebuildKey();
  return f.ErrorCode();
}

inline void SetMemo(MythFile& f, const std::string& text) {
  std::fill(f.memo().begin(), f.memo().end(), ' ');
  std::copy(text.begin(), text.end(), f.memo().begin());
}

}  // namespace tq::test
