// Changes the text of the first record in key order of the set in a
// folder, through the store as a save of the program does: for tests that
// put the files of different moments of one set together.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "build_info.h"
#include "files/file_io.h"
#include "store/myth_file.h"

namespace tq::testing {

// The first character of its first line becomes mark.
inline ::testing::AssertionResult ChangeFirstRecord(const std::string& dir, char mark) {
  PosixFileSystem files;
  MythFile bible(files, dir, TQ_OWNER_ID);
  bible.Open();
  if (bible.ErrorCode() == 0) {
    bible.SetToStartOfKey();
    bible.Next();
  }
  if (bible.ErrorCode() == 0) {
    bible.line(1)[0] = static_cast<uint8_t>(mark);
    bible.Put();
  }
  if (bible.ErrorCode() != 0) {
    return ::testing::AssertionFailure() << "the change failed: " << bible.ErrorText();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace tq::testing
