// talequarry-data grep: the memo lines of a set that match a pattern, as
// KEY:LINE:TEXT, TEXT being the line as dump writes it.
#pragma once

#include <iosfwd>
#include <string>

namespace tq {

class FileSystem;

struct GrepRequest {
  std::string pattern;
  std::string dir;
  std::string owner;
  bool ignore_case = false;
  bool extended = false;  // POSIX extended regular expression, else a fixed string
  bool colour = false;
};

// 0 a line matched, 1 none did, 2 an error (on err), 3 the set is in use.
int RunGrep(FileSystem& fs, const GrepRequest& request, std::ostream& out, std::ostream& err);

}  // namespace tq
