// Whole-set operations on the three files of the myth file (BIBLE.DAT,
// BIBLE.MEM, BIBLE.K01) for the data tool: writing a new set, reading every
// record, and checking a set. The program itself never creates files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/file_status.h"
#include "store/myth_file.h"

namespace tq {

class FileSystem;

struct LoadRecord {
  uint8_t initial;                        // BIB:INITIAL, as stored (not folded)
  std::array<uint8_t, kMemoLength> memo;  // 200 lines of 76 characters
};

// Writes a new, complete set of the three files for these records into dir
// (temp names, sync, a commit point, renames; see store/set_replace.h), so
// that a stop at any point leaves the old set or the new one. Refuses when
// any of the three exists and overwrite is false, or on duplicate keys
// (compared as the key compares them: a-z folded to A-Z); nothing is
// written then. A failure's text() says what went wrong in a sentence for
// people. Records get the numbers 1, 2, ... in the order given.
FileStatus WriteNewFileSet(FileSystem& fs, const std::string& dir, std::string_view owner,
                           const std::vector<LoadRecord>& records, bool overwrite);

// Replaces the set in dir with these records (a new set id, numbers 1, 2,
// ... in the order given) so that a stop at any point leaves exactly the
// old set or exactly the new one: the one entry point for whatever writes a
// set anew (load --force, edit). Refuses as WriteNewFileSet does, and
// while the program or another writer holds the set.
FileStatus ReplaceFileSet(FileSystem& fs, const std::string& dir, std::string_view owner,
                          const std::vector<LoadRecord>& records);
// ReplaceFileSet for a caller that holds the lock on dir's data file
// itself (FileSystem::Lock on a handle of its own, kept until this
// returns), so that nothing can open the set between the caller's reading
// of it and its replacement.
FileStatus ReplaceHeldFileSet(FileSystem& fs, const std::string& dir, std::string_view owner,
                              const std::vector<LoadRecord>& records);

// A key value as findings name it: "key 'A'", or "key code 0x0A" for a
// blank or control character.
std::string KeyName(uint8_t key);

// All records in key order (for dump); on failure none, and the text says
// why. InUse tells a refusal because another program holds the set.
FileStatus ReadAllRecords(FileSystem& fs, const std::string& dir, std::string_view owner,
                          std::vector<LoadRecord>& out);

// Whether a read of the set was refused because another program holds it.
inline bool InUse(const FileStatus& status) {
  return !status.fatal() && status.code() == kFileAlreadyLocked;
}

}  // namespace tq
