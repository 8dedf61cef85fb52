// The sentences that say what is wrong with a file of a set, naming it:
// check lists them, and an open that fails keeps the one it stopped on,
// so that the data tool and the program say the same as check.
#pragma once

#include <cstdint>
#include <string>

namespace tq {

struct FileNames;

// Why path could not be opened, from the system's error: "missing", or
// "cannot be opened: not a regular file" (a FIFO, device or socket), or
// the system's text (a directory, a link loop, refused access).
std::string CannotOpenText(int error);

// The memo file's newest change mark against the data file's commit
// number: "" when they agree, the note for one change ahead, else the
// fault of a mixed set with how far apart the two are.
std::string MarkFinding(const FileNames& names, uint64_t newest_mark, uint64_t seq);
inline bool MarksAcceptable(uint64_t newest_mark, uint64_t seq) {
  return newest_mark == seq || newest_mark == seq + 1;
}

// A key file further behind its data file than the one change a crash
// between their syncs leaves.
std::string KeyBehindText(uint64_t changes);

}  // namespace tq
