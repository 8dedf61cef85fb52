// talequarry-data edit: the set as its source text in the user's editor;
// what comes back replaces the set when it reads as a source, and nothing
// is written when it is unchanged or the user gives up on it.
#pragma once

#include <iosfwd>
#include <string>

namespace tq {

class FileSystem;

struct EditRequest {
  std::string dir;
  std::string owner;
};

// 0 written or nothing to write, 1 refused or failed (nothing written),
// 3 the set is in use. Questions are read from in when it is a terminal.
int RunEdit(FileSystem& fs, const EditRequest& request, std::istream& in, std::ostream& out,
            std::ostream& err);

}  // namespace tq
