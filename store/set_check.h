// Checking a whole file set block by block for the data tool: every slot
// of the data and key files (the copies not in use too), the memo file's
// header and every memo text either table refers to. Each finding names
// the file and the block. A key file one change behind the data file, the
// state a crash between their syncs leaves and the next start repairs, is
// a note, not a fault.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tq {

class FileSystem;

struct SetCheck {
  std::vector<std::string> faults;  // damage: what the program would refuse or lose
  std::vector<std::string> notes;   // sound, but not as a clean close leaves it
  bool in_use = false;              // another program holds the set: nothing was read
};

SetCheck CheckFileSet(FileSystem& fs, const std::string& dir, std::string_view owner);

}  // namespace tq
