// The three commands of the data tool. Each returns the exit status: 0 done,
// 1 refused or failed (the reason is on err), kExitInUse when another
// program holds the set (dump, check). None of them prints the owner
// identifier.
#pragma once

#include <iosfwd>
#include <string>

namespace tq {

class FileSystem;
struct SourceParse;

inline constexpr int kExitInUse = 3;

struct LoadRequest {
  std::string source;  // a file name, or "-" for standard input
  std::string dir;
  std::string owner;
  bool force = false;  // overwrite existing files
};

// Reads a whole source text (a file name, or "-" for in), at most
// kMaxSourceBytes; false, with the reason on err, when it cannot.
bool ReadSource(const std::string& name, std::istream& in, std::string& text, std::ostream& err);
// The faults of a refused source, as FILE:LINE:COLUMN: message lines (the
// first ones, then how many more), with `shown` as FILE.
void ReportRefusedSource(const std::string& shown, const SourceParse& parse, std::ostream& err);

// Whether dir holds a set that can be read: the folder and the two files
// without which nothing can be (the key file is rebuilt from the data
// file). The reason is on err when not.
bool SetIsThere(const std::string& dir, std::ostream& err);

int RunLoad(FileSystem& fs, const LoadRequest& request, std::istream& in, std::ostream& out,
            std::ostream& err);
int RunDump(FileSystem& fs, const std::string& dir, const std::string& owner, std::ostream& out,
            std::ostream& err);
int RunCheck(FileSystem& fs, const std::string& dir, const std::string& owner, std::ostream& out,
             std::ostream& err);

}  // namespace tq
