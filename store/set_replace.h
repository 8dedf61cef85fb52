// Replacing the three files of a set at once, so that a stop at any point
// (a kill, a power cut, a failed write, rename or sync) leaves the old set
// or the new one, never a mix of the two.
//
// The new files are written under temporary names beside the set and
// synced, and the directory is synced. Then the data file's temporary is
// renamed to its "ready" name: that rename is the commit point. Before it,
// the next opener of the set removes the temporaries and finds the old set
// untouched; after it, the next opener finishes the replacement by
// renaming whatever is still under a temporary name into place. The new
// data file is locked from its creation, so no opener mistakes a
// replacement in progress for one cut short.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/file_names.h"
#include "store/file_status.h"

namespace tq {

class FileSystem;

// The complete bytes of a new set's three files.
struct SetContents {
  std::vector<uint8_t> mem;
  std::vector<uint8_t> k01;
  std::vector<uint8_t> dat;
};

// The names a replacement uses beside the set's own.
struct ReplacementNames {
  std::string memo_temp;   // "dir/BIBLE.MEM.tmp"
  std::string key_temp;    // "dir/BIBLE.K01.tmp" (also the key rebuild's)
  std::string data_temp;   // "dir/BIBLE.DAT.tmp"
  std::string data_ready;  // "dir/BIBLE.DAT.new": the new set is complete
};
ReplacementNames ReplacementNamesFor(const FileNames& names);

// Writes the set's three files anew from contents, atomically as above.
// The caller has made its checks (and holds the old data file's lock, if
// it wants the set kept from the program meanwhile). On a failure before
// the commit point nothing of the old set has changed and the temporaries
// are gone; after it, the new set is in place or the next opener puts it
// there (the failure's detail says so).
FileStatus ReplaceSetFiles(FileSystem& fs, const FileNames& names, const SetContents& contents);

// What an interrupted replacement left beside the set.
struct Leftovers {
  bool ready = false;              // committed: the next opener finishes it
  std::vector<std::string> found;  // the leftover names present, as paths
};
Leftovers FindLeftovers(FileSystem& fs, const FileNames& names);

// Run by every opener before it opens the set: finishes a committed
// replacement, or removes the temporaries of one cut short before its
// commit point. Leaves everything alone while another process holds the
// set or a replacement in progress. Fails (reported back, with the
// system's code) only when a committed replacement cannot be finished.
FileStatus SettleLeftovers(FileSystem& fs, const FileNames& names);

}  // namespace tq
